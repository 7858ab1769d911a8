#include "provider/prepare.h"

#include "provider/kuwo/api.h"
#include "scribe/scribe.h"

namespace tunegrab::provider::kuwo {

std::vector<MP3> prepare(const std::vector<Song>& songs, const std::string& save_path) {
    std::vector<MP3> tracks(songs.size());
    ForEachConcurrently(songs.size(), [&](std::size_t i) {
        const Song& song = songs[i];
        MP3 track = resolve(song);
        track.SavePath = save_path;
        SongURLRequest song_url = NewSongURLRequest(song.RId);
        if (auto found = song_url.Do(); !found) {
            track.Playable = false;
            scribe::Errorf("Get song download url failed: %d: %s", song.RId, found.error().Text());
        } else {
            track.Playable = true;
            track.DownloadURL = song_url.Response.URL;
        }
        tracks[i] = std::move(track);
    });
    return tracks;
}

Result<std::vector<MP3>> SongRequest::Prepare() { return prepare({*Response.Data}, "."); }

Result<std::vector<MP3>> ArtistRequest::Prepare() {
    return prepare(Present(Response.Data.List), SavePathFrom(artistName));
}

Result<std::vector<MP3>> AlbumRequest::Prepare() {
    return prepare(Present(Response.Data.MusicList), SavePathFrom(Response.Data.Album));
}

Result<std::vector<MP3>> PlaylistRequest::Prepare() {
    return prepare(Present(Response.Data.MusicList), SavePathFrom(Response.Data.Name));
}

}  // namespace tunegrab::provider::kuwo
