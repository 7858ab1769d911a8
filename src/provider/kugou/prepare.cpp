#include "provider/kit/prepare.h"

#include <algorithm>

#include "provider/context.h"
#include "provider/kugou/api.h"

namespace tunegrab::provider::kugou {
namespace {

// The hashes to ask addresses for, best first: those of the files of the
// quality asked for and below it that the song names, then its own. Kugou
// has no file between the standard and the 320k one, so "higher" asks for
// the standard file.
std::vector<std::string> HashesFor(const Song& song, conf::Quality quality) {
    std::vector<std::string> hashes;
    if (quality >= conf::Quality::kLossless && !song.SQHash.empty()) hashes.push_back(song.SQHash);
    if (quality >= conf::Quality::kExhigh && !song.HQHash.empty()) {
        hashes.push_back(song.HQHash);
    }
    if (std::ranges::find(hashes, song.Hash) == hashes.end()) hashes.push_back(song.Hash);
    return hashes;
}

}  // namespace

std::vector<Track> PrepareTracks(const Context& run, const std::vector<Song>& songs,
                                 const std::string& save_path) {
    return kit::PrepareEach(
        run, songs, save_path, TrackOf,
        [&run](const Song& song) {
            // The better files where they are to be had, the song's own
            // file's answer otherwise.
            const auto hashes = HashesFor(song, run.config.Quality);
            for (std::size_t i = 0; i + 1 < hashes.size(); ++i) {
                if (auto better = GetSongAddresses(run, hashes[i])) return better;
            }
            return GetSongAddresses(run, hashes.back());
        },
        [](const Song& song) { return song.Hash; });
}

}  // namespace tunegrab::provider::kugou
