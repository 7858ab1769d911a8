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
std::vector<std::string> HashesFor(const Song& song, std::string_view quality) {
    std::vector<std::string> hashes;
    if (quality == "lossless" && !song.SQHash.empty()) hashes.push_back(song.SQHash);
    if ((quality == "lossless" || quality == "exhigh") && !song.HQHash.empty()) {
        hashes.push_back(song.HQHash);
    }
    if (std::ranges::find(hashes, song.Hash) == hashes.end()) hashes.push_back(song.Hash);
    return hashes;
}

// The addresses of one file: the answer's, in its order. A sold song, by
// its answer's status or by an answer without an address, is unavailable
// with the reason.
Result<kit::Addresses> AddressesOf(const Context& run, const std::string& hash) {
    SongURLRequest request = NewSongURLRequest(run.settings, hash);
    auto found = request.Do(run);
    if (!found) {
        if (request.Response.Sold())
            return std::unexpected(kit::Unavailable(std::string(kSoldReason)).error);
        return std::unexpected(found.error());
    }
    if (request.Response.URL.empty()) {
        return std::unexpected(kit::Unavailable(std::string(kSoldReason)).error);
    }
    return kit::Addresses{request.Response.URL, request.Response.ExtName};
}

}  // namespace

std::vector<MP3> prepare(const Context& run, const std::vector<Song>& songs,
                         const std::string& save_path) {
    return kit::PrepareEach(
        songs, save_path, resolve,
        [&run](const Song& song) {
            // The better files where they are to be had, the song's own
            // file's answer otherwise.
            const auto hashes = HashesFor(song, run.config.Quality);
            for (std::size_t i = 0; i + 1 < hashes.size(); ++i) {
                if (auto better = AddressesOf(run, hashes[i])) return better;
            }
            return AddressesOf(run, hashes.back());
        },
        [](const Song& song) { return song.Hash; });
}

}  // namespace tunegrab::provider::kugou
