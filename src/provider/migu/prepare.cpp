#include "provider/prepare.h"

#include "provider/migu/api.h"
#include "scribe/scribe.h"

namespace tunegrab::provider::migu {

Result<std::vector<MP3>> prepare(const std::vector<Song>& songs, const std::string& save_path) {
    std::vector<MP3> tracks(songs.size());
    ForEachConcurrently(songs.size(), [&](std::size_t i) {
        const Song& song = songs[i];
        MP3 track = resolve(song);
        track.SavePath = save_path;
        SongURLRequest song_url = NewSongURLRequest(song);
        if (auto found = song_url.Do(); !found) {
            scribe::Errorf("Get song download url failed: %s: %s", song.CopyrightId,
                           found.error().Text());
        } else {
            track.DownloadURL = song_url.Response.Data.URL;
        }
        tracks[i] = std::move(track);
    });
    return tracks;
}

Result<std::vector<MP3>> SongRequest::Prepare() { return prepare(Present(Response.Resource), "."); }

Result<std::vector<MP3>> ArtistRequest::Prepare() {
    // Every second item, from the first; items without a song are skipped.
    std::vector<Song> songs;
    const auto& items = Response.Data.ContentItemList.front()->ItemList;
    for (std::size_t i = 0; i < items.size(); i += 2) {
        if (items[i] && items[i]->Song) songs.push_back(*items[i]->Song);
    }
    return prepare(songs, SavePathFrom(Singer));
}

namespace {

template <class Collection>
Result<std::vector<MP3>> PrepareFirst(const std::vector<std::optional<Collection>>& resources) {
    const std::vector<Collection> present = Present(resources);
    return prepare(Present(present.front().SongItems), SavePathFrom(present.front().Title));
}

}  // namespace

Result<std::vector<MP3>> AlbumRequest::Prepare() { return PrepareFirst(Response.Resource); }

Result<std::vector<MP3>> PlaylistRequest::Prepare() { return PrepareFirst(Response.Resource); }

}  // namespace tunegrab::provider::migu
