#include "provider/kit/prepare.h"

#include <map>
#include <mutex>

#include "provider/context.h"
#include "provider/kit/routes.h"
#include "provider/kuwo/api.h"

namespace tunegrab::provider::kuwo {

std::vector<Track> PrepareTracks(const Context& run, const std::vector<Song>& songs,
                                 const std::string& save_path) {
    // The web call first, as it always was; where it answers an HTML page
    // it is gone, and the songs after it go to the mobile host at once. A
    // quality above the standard one only the mobile host gives.
    std::mutex mu;
    std::map<std::int64_t, std::string> formats;  // of the files the mobile host gives
    std::vector<kit::Route<std::string, const Song&>> ways;
    if (run.config.Quality == conf::Quality::kStandard) {
        ways.push_back({"url", [&run](const Song& song) { return GetSongURL(run, song.RId); }});
    }
    // Each player build a route: the one that answered is kept for the
    // songs after.
    for (MobileSource& source : MobileSources(run.services.kuwo)) {
        std::string name = source.name;
        ways.push_back(
            {std::move(name),
             [&, source = std::move(source)](const Song& song) -> kit::Outcome<std::string> {
                 auto mobile =
                     GetMobileURL(run, source, song.RId, song.Duration.Value, run.config.Quality);
                 if (!mobile) return std::unexpected(mobile.error());
                 std::lock_guard lock(mu);
                 formats[song.RId] = mobile->format;
                 return std::move(mobile->url);
             }});
    }
    kit::Routes<std::string, const Song&> routes("GetSongURL", std::move(ways), run.probe);
    std::vector<Track> tracks = kit::PrepareEach(
        run, songs, save_path, TrackOf, [&](const Song& song) { return routes.Try(song); },
        [](const Song& song) { return std::to_string(song.RId); });
    // The file's extension is what came: "flac" for lossless.
    for (std::size_t i = 0; i < songs.size(); ++i) {
        const auto format = formats.find(songs[i].RId);
        if (format != formats.end()) {
            tracks[i].FileName = fetch::WithExtension(tracks[i].FileName, format->second);
        }
    }
    return tracks;
}

}  // namespace tunegrab::provider::kuwo
