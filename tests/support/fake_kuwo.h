// A loopback fake of the Kuwo web API and its media host, for end-to-end
// runs of the program (TUNEGRAB_KUWO_WEB_HOST points at it).
#pragma once

#include <atomic>
#include <chrono>
#include <cstdint>
#include <functional>
#include <map>
#include <mutex>
#include <string>
#include <vector>

#include "support/fake_service.h"

namespace tunegrab::testing {

struct FakeTrack {
    enum class Media {
        kServed,          // the body, with its length
        kNotFound,        // the media host answers 404
        kCutShort,        // the connection drops halfway through the body
        kStalled,         // the first bytes, then nothing for a long while
        kNoAddress,       // the address request answers with an empty url
        kAddressError,    // the address request answers with an error code
        kPaced,           // the body at about 4 MiB a second, for watching progress
        kChunked,         // the body in chunks, with no length announced
        kReset,           // the media host resets the connection without answering
        kServerError,     // the media host answers 500
        kStallThenClose,  // the first bytes, a stall, then the connection drops
        kPlaceholder,     // today's address call answers another song's clip
        kRegion,          // today's address call answers 407, not in this region
        kShortClip,       // today's address call answers a 10-second clip of the song
    };

    std::int64_t rid = 0;
    std::string name;
    std::string artist;
    std::string body;
    Media media = Media::kServed;
    // When not zero, a generated body of this size is served instead of
    // `body`, without holding it in memory.
    std::size_t generated_size = 0;
    std::string albumpic = {};  // the album image's address, where the catalogue gives one
    int seconds = 0;            // the song's length as the catalogue says; 0: not said
};

class FakeKuwo {
public:
    FakeKuwo();

    std::string Host() const { return service_.Host(); }
    // The environment that points the program's Kuwo hosts (web and mobile)
    // at the fake.
    std::map<std::string, std::string> Environment() const;
    // Answers as Kuwo does today: the web catalogue with "CSRF Token Not
    // Found!", the web address call with an HTML page; the catalogue then
    // comes from the wapi host (pages of at most 100, "total" as text) and
    // the addresses from the mobile one (mobi.s), in the real answers'
    // shapes. Until then those two are not there (404), as in the fake of
    // the original calls.
    void BehaveAsToday() { today_ = true; }
    // ... and takes the web catalogue's requests that carry the token its
    // front page sets, with the Secret made from it.
    void AcceptTokens() { tokens_ = true; }
    static constexpr const char* kTokenCookie = "Hm_Iuvt_cdb524f42f23cer9b268564v7y735ewrq2324";
    static constexpr const char* kToken = "kBBhK5NzZ8t5hKGsjyKXCTHWN7RsW5Pn";
    std::string Url(std::string_view path) const { return service_.Url(path); }
    FakeService& service() { return service_; }
    FakeService& wapi() { return wapi_; }

    // What the catalogue answers for each kind of page (any id).
    void SetSong(const FakeTrack& track);
    void SetArtist(const std::string& name, const std::vector<FakeTrack>& tracks);
    void SetAlbum(const std::string& name, const std::vector<FakeTrack>& tracks);
    void SetPlaylist(const std::string& name, const std::vector<FakeTrack>& tracks);
    // Replaces the catalogue answer at the path with this body.
    void SetAnswer(const std::string& path, const std::string& body);
    // Each address request waits this long before it answers.
    void SetAddressDelay(std::chrono::milliseconds delay) { address_delay_ = delay; }
    // The player builds whose address calls no longer answer (their answer
    // has no capture: built as a refusal).
    void SetDeadSources(std::vector<std::string> sources) {
        std::lock_guard lock(mu_);
        dead_sources_ = std::move(sources);
    }

    // Addresses name this host ("127.0.0.1:8080") for the media instead of
    // the fake's own, which then serves none.
    void SetMediaHost(const std::string& host) {
        std::lock_guard lock(mu_);
        media_host_ = host;
    }
    // Called at every media request the fake itself answers.
    void OnMediaRequest(std::function<void()> hook) {
        std::lock_guard lock(mu_);
        media_hook_ = std::move(hook);
    }

    // Called at every address request.
    void OnAddressRequest(std::function<void()> hook) {
        std::lock_guard lock(mu_);
        address_hook_ = std::move(hook);
    }

    // The most address requests that were in flight at once.
    int MostAddressRequestsInFlight() const { return most_in_flight_; }

private:
    void Register(const std::vector<FakeTrack>& tracks);
    void AddressAsked();
    std::string SongJson(const FakeTrack& track) const;
    std::string ListJson(const std::vector<FakeTrack>& tracks) const;
    // The address of the media at the path; mu_ held.
    std::string MediaUrl(const std::string& path) const;

    mutable std::mutex mu_;
    std::map<std::string, std::string> answers_;  // path → body
    std::map<std::int64_t, FakeTrack> tracks_;
    std::string media_host_;
    std::function<void()> media_hook_;
    std::function<void()> address_hook_;
    std::atomic<std::chrono::milliseconds> address_delay_{std::chrono::milliseconds(0)};
    std::atomic<int> in_flight_{0};
    std::atomic<int> most_in_flight_{0};
    std::atomic<bool> today_{false};
    std::vector<std::string> dead_sources_;
    std::atomic<bool> tokens_{false};
    // Last, so that they stop (and their handlers end) before the state
    // the handlers read goes away.
    ResettingService resetting_;
    FakeService service_;
    FakeService wapi_;
};

}  // namespace tunegrab::testing
