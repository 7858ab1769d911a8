#include "provider/kit/prepare.h"

#include "provider/context.h"
#include "provider/migu/api.h"

namespace tunegrab::provider::migu {

std::vector<MP3> prepare(const Context& run, const std::vector<Song>& songs,
                         const std::string& save_path) {
    return kit::PrepareEach(
        songs, save_path, resolve,
        [&run](const Song& song) {
            return kit::FetchAddress(run, NewSongURLRequest(song),
                                     [](const SongURLResponse& answer) { return answer.Data.URL; });
        },
        [](const Song& song) { return song.CopyrightId; });
}

Result<std::vector<MP3>> SongRequest::Prepare(const Context& run) {
    return prepare(run, kit::Present(Response.Data), ".");
}

Result<std::vector<MP3>> ArtistRequest::Prepare(const Context& run) {
    // Every second item, from the first; items without a song are skipped.
    std::vector<Song> songs;
    const auto& items = Response.Data.ContentItemList.front()->ItemList;
    for (std::size_t i = 0; i < items.size(); i += 2) {
        if (items[i] && items[i]->Song) songs.push_back(*items[i]->Song);
    }
    return prepare(run, songs, kit::SavePathFrom(Singer));
}

namespace {

template <class Collection>
std::vector<MP3> PrepareFirst(const Context& run,
                              const std::vector<std::optional<Collection>>& resources) {
    const std::vector<Collection> present = kit::Present(resources);
    return prepare(run, kit::Present(present.front().SongItems),
                   kit::SavePathFrom(present.front().Title));
}

}  // namespace

Result<std::vector<MP3>> AlbumRequest::Prepare(const Context& run) {
    return PrepareFirst(run, Response.Data);
}

Result<std::vector<MP3>> PlaylistRequest::Prepare(const Context& run) {
    return PrepareFirst(run, Response.Data);
}

}  // namespace tunegrab::provider::migu
