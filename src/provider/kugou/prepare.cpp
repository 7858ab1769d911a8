#include "provider/prepare.h"

#include "provider/kugou/api.h"
#include "scribe/scribe.h"

namespace tunegrab::provider::kugou {

Result<std::vector<MP3>> prepare(const std::vector<Song>& songs, const std::string& save_path) {
    std::vector<MP3> tracks(songs.size());
    ForEachConcurrently(songs.size(), [&](std::size_t i) {
        const Song& song = songs[i];
        MP3 track = resolve(song);
        track.SavePath = save_path;
        SongURLRequest song_url = NewSongURLRequest(song.Hash);
        if (auto found = song_url.Do(); !found) {
            track.Playable = false;
            scribe::Errorf("Get song download url failed: %s: %s", song.Hash, found.error().Text());
        } else {
            track.Playable = song_url.Response.Status == 1;
            track.DownloadURL = song_url.Response.URL.front();
        }
        tracks[i] = std::move(track);
    });
    return tracks;
}

Result<std::vector<MP3>> SongRequest::Prepare() {
    return prepare({Song{Response.FileName, Response.ExtName, Response.Hash}}, ".");
}

Result<std::vector<MP3>> ArtistRequest::Prepare() {
    return prepare(Present(Response.Data.Info), SavePathFrom(SingerName));
}

Result<std::vector<MP3>> AlbumRequest::Prepare() {
    return prepare(Present(Response.Data.Info), SavePathFrom(AlbumName));
}

Result<std::vector<MP3>> PlaylistRequest::Prepare() {
    return prepare(Present(Response.Data.Info), SavePathFrom(SpecialName));
}

}  // namespace tunegrab::provider::kugou
