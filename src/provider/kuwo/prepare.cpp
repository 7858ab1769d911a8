#include "provider/kit/prepare.h"

#include <map>
#include <mutex>

#include "provider/context.h"
#include "provider/kit/routes.h"
#include "provider/kuwo/api.h"

namespace tunegrab::provider::kuwo {

std::vector<MP3> PrepareTracks(const Context& run, const std::vector<Song>& songs,
                               const std::string& save_path) {
    // The web call first, as it always was; where it answers an HTML page
    // it is gone, and the songs after it go to the mobile host at once. A
    // quality above the standard one only the mobile host gives.
    const bool standard = run.config.Quality == "standard";
    kit::Routes routes("GetSongURL", standard ? std::vector<std::string>{"url", "mobi.s"}
                                              : std::vector<std::string>{"mobi.s"});
    std::mutex mu;
    std::map<std::int64_t, std::string> formats;  // of the files the mobile host gives
    std::vector<MP3> tracks = kit::PrepareEach(
        songs, save_path, TrackOf,
        [&](const Song& song) -> kit::Outcome<std::string> {
            std::string url;
            auto found = routes.Try([&](std::size_t route) -> kit::Outcome<> {
                if (standard && route == 0) {
                    auto web = GetSongURL(run, song.RId);
                    if (!web) return std::unexpected(web.error());
                    url = std::move(*web);
                    return {};
                }
                auto mobile = GetMobileURL(run, song.RId, run.config.Quality);
                if (!mobile) return std::unexpected(mobile.error());
                url = std::move(mobile->url);
                std::lock_guard lock(mu);
                formats[song.RId] = mobile->format;
                return {};
            });
            if (!found) return std::unexpected(found.error());
            return url;
        },
        [](const Song& song) { return std::to_string(song.RId); });
    // The file's extension is what came: "flac" for lossless.
    for (std::size_t i = 0; i < songs.size(); ++i) {
        const auto format = formats.find(songs[i].RId);
        if (format != formats.end()) {
            tracks[i].FileName = kit::WithExtension(tracks[i].FileName, format->second);
        }
    }
    return tracks;
}

}  // namespace tunegrab::provider::kuwo
