#include "provider/kit/prepare.h"

#include "provider/context.h"
#include "provider/kuwo/api.h"

namespace tunegrab::provider::kuwo {

std::vector<MP3> prepare(const Context& run, const std::vector<Song>& songs,
                         const std::string& save_path) {
    return kit::PrepareEach(
        songs, save_path, resolve,
        [&run](const Song& song) {
            return kit::FetchAddress(run, NewSongURLRequest(song.RId), &SongURLResponse::URL);
        },
        [](const Song& song) { return std::to_string(song.RId); });
}

Result<std::vector<MP3>> SongRequest::Prepare(const Context& run) {
    return prepare(run, {*Response.Data}, ".");
}

Result<std::vector<MP3>> ArtistRequest::Prepare(const Context& run) {
    return prepare(run, kit::Present(Response.Data.List), kit::SavePathFrom(artistName));
}

Result<std::vector<MP3>> AlbumRequest::Prepare(const Context& run) {
    return prepare(run, kit::Present(Response.Data.MusicList),
                   kit::SavePathFrom(Response.Data.Album));
}

Result<std::vector<MP3>> PlaylistRequest::Prepare(const Context& run) {
    return prepare(run, kit::Present(Response.Data.MusicList),
                   kit::SavePathFrom(Response.Data.Name));
}

}  // namespace tunegrab::provider::kuwo
