// The QQ Music requests: song, singer, album and playlist pages, and the
// batched download keys.
#pragma once

#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "conf/config.h"
#include "kite/client.h"
#include "provider/kit/outcome.h"
#include "provider/kit/routes.h"
#include "provider/provider.h"
#include "provider/qq/model.h"

namespace tunegrab::provider::qq {

// The client identifier of every key request and download address.
inline constexpr std::string_view kGuid = "7332953645";

// The catalogue's answers for each kind of page, by the page's id.
Result<SongResponse> GetSong(const Context& run, const std::string& mid);
Result<SingerResponse> GetArtist(const Context& run, const std::string& mid);
Result<AlbumResponse> GetAlbum(const Context& run, const std::string& mid);
Result<PlaylistResponse> GetPlaylist(const Context& run, const std::string& id);

// The user's own login, from the stored session: the account's number and
// the music key the web player sends with it.
struct Login {
    std::string uin;
    std::string key;
};

// The login of the stored session, where it holds an unexpired uin (or
// wxuin) and qqmusic_key (or qm_keyst) cookie.
std::optional<Login> LoginOf(const conf::Config& config);

// Whether QQ Music takes the stored login now (GetLoginUserInfo): an empty
// text where it does; its refusal (1000, 104400, 104401: expired) where not.
kit::Outcome<std::string> CheckSession(const Context& run);

// The "data" of the older key request of the song mids: a compact JSON
// document, members in ascending key order. With `file_names` (one per mid)
// it asks for those files; without, the service picks. With a login it
// carries it, as the web player does: the account in "comm" (uin and
// authst) and as the param's uin.
std::string GetVkeyData(std::string_view guid, const std::vector<std::string>& mids,
                        const std::vector<std::string>& file_names = {},
                        const std::optional<Login>& login = std::nullopt);

// The body of today's key request, as the web player writes it for the
// signed endpoint, with the login as above.
std::string NewUrlGetVkeyBody(std::string_view guid, const std::vector<std::string>& mids,
                              const std::vector<std::string>& file_names,
                              const std::optional<Login>& login = std::nullopt);

// The ways of asking for download keys, with the stored login where there
// is one: the older unsigned GET, the same call POSTed as a JSON body (as
// current clients send it), then today's signed call.
class KeyRoutes {
public:
    explicit KeyRoutes(const Context& run);

    // The key answer for the mids (and the files named, where they are)
    // from the first of the routes that works.
    kit::Outcome<VkeyData> Fetch(const std::vector<std::string>& mids,
                                 const std::vector<std::string>& file_names) {
        return routes_.Try(mids, file_names);
    }

    // Whether the keys are asked with the user's login.
    bool LoggedIn() const { return login_.has_value(); }

private:
    const std::optional<Login> login_;
    kit::Routes<VkeyData, const std::vector<std::string>&, const std::vector<std::string>&> routes_;
};

// The media hosts that today's CDN dispatch names (web addresses only, each
// ending in "/"); none where it names none or fails (with a Debug line).
std::vector<std::string> DispatchedMediaHosts(const Context& run);

// The media hosts of a host list as key answers and the dispatch give it:
// web addresses only, each ending in "/" so that a purl can follow; the
// "http://ws…" hosts, which serve no file today, left out.
std::vector<std::string> UsableMediaHosts(const std::vector<std::string>& sip);

// The song's lyrics (LRC text); empty where it has none or the call fails
// (with a Debug line): a missing lyric fails nothing.
std::string FetchLyrics(const Context& run, const Song& song);

// A GET through the shared client with the options, status 200 required.
kite::Response GetOk(const Context& run, const std::string& address,
                     const std::vector<kite::RequestOption>& options);

// The tracks of the songs that a download key was found for, in order, with
// their download addresses; ten songs per key request.
Result<std::vector<Track>> PrepareTracks(const Context& run, const std::vector<Song>& songs,
                                         const std::string& save_path);

}  // namespace tunegrab::provider::qq
