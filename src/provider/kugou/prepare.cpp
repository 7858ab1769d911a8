#include "provider/kit/prepare.h"

#include "provider/context.h"
#include "provider/kugou/api.h"

namespace tunegrab::provider::kugou {

std::vector<MP3> prepare(const Context& run, const std::vector<Song>& songs,
                         const std::string& save_path) {
    return kit::PrepareEach(
        songs, save_path, resolve,
        [&run](const Song& song) {
            // A successful answer has at least one address.
            return kit::FetchAddress(
                run, NewSongURLRequest(run.settings, song.Hash),
                [](const SongURLResponse& answer) { return answer.URL.front(); });
        },
        [](const Song& song) { return song.Hash; });
}

Result<std::vector<MP3>> SongRequest::Prepare(const Context& run) {
    return prepare(run, {Song{Response.FileName, Response.ExtName, Response.Hash}}, ".");
}

Result<std::vector<MP3>> ArtistRequest::Prepare(const Context& run) {
    return prepare(run, kit::Present(Response.Data.Info), kit::SavePathFrom(SingerName));
}

Result<std::vector<MP3>> AlbumRequest::Prepare(const Context& run) {
    return prepare(run, kit::Present(Response.Data.Info), kit::SavePathFrom(AlbumName));
}

Result<std::vector<MP3>> PlaylistRequest::Prepare(const Context& run) {
    return prepare(run, kit::Present(Response.Data.Info), kit::SavePathFrom(SpecialName));
}

}  // namespace tunegrab::provider::kugou
