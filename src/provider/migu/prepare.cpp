#include "provider/kit/prepare.h"

#include <span>

#include "provider/context.h"
#include "provider/kit/routes.h"
#include "provider/migu/api.h"

namespace tunegrab::provider::migu {
namespace {

// The tones to ask for on a route, best first. The older call asks HQ, as
// it always did, where no better is asked for; today's routes ask the
// standard PQ then. Migu has no file between PQ and HQ, so "higher" is
// standard.
std::span<const std::string_view> TonesFor(const ListenRoute& route, conf::Quality quality) {
    static constexpr std::array<std::string_view, 3> kTones = {"SQ", "HQ", "PQ"};
    if (quality >= conf::Quality::kLossless) return kTones;
    if (quality == conf::Quality::kExhigh) return std::span(kTones).subspan(1);
    return route.older ? std::span(kTones).subspan(1, 1) : std::span(kTones).subspan(2);
}

// An address of today's routes may leave out its scheme.
std::string WithScheme(std::string address) {
    return address.starts_with("//") ? "https:" + address : address;
}

}  // namespace

std::vector<Track> PrepareTracks(const Context& run, const std::vector<Song>& songs,
                                 const std::string& save_path) {
    // A tone refused goes on to the next; a route that is gone or failing
    // ends at once.
    std::vector<kit::Route<kit::Addresses, const Song&>> ways;
    for (const ListenRoute& route : kListenRoutes) {
        ways.push_back({std::string(route.name),
                        [&run, &route](const Song& song) -> kit::Outcome<kit::Addresses> {
                            std::optional<kit::CallError> refused;
                            for (const std::string_view tone :
                                 TonesFor(route, run.config.Quality)) {
                                auto answer = route.call(run, song, tone);
                                if (!answer) {
                                    if (answer.error().kind != kit::Failure::kRefused) {
                                        return std::unexpected(answer.error());
                                    }
                                    if (!refused) refused = answer.error();
                                    continue;
                                }
                                if (answer->Data.URL.empty()) continue;
                                const std::string address = WithScheme(answer->Data.URL);
                                std::string type = fetch::AudioTypeOf(address);
                                if (type.empty()) type = tone == "SQ" ? "flac" : "mp3";
                                return kit::Addresses{{address}, type};
                            }
                            return std::unexpected(
                                refused ? *refused : kit::Unavailable(std::string(kRegionReason)));
                        }});
    }
    kit::Routes<kit::Addresses, const Song&> listen("SongURLRequest: GetSongURL", std::move(ways),
                                                    run.probe);
    return kit::PrepareEach(
        run, songs, save_path, TrackOf, [&](const Song& song) { return listen.Try(song); },
        [](const Song& song) { return song.CopyrightId; });
}

}  // namespace tunegrab::provider::migu
