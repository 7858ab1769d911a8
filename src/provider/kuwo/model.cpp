#include "provider/kuwo/model.h"

#include <fmt/format.h>

#include "utils/path.h"

namespace tunegrab::provider::kuwo {

MP3 resolve(const Song& song) {
    MP3 track;
    track.FileName =
        utils::TrimInvalidFilePathChars(fmt::format("{} - {}.mp3", song.Artist, song.Name));
    track.Playable = true;
    track.Provider = Kuwo;
    return track;
}

std::vector<Song> PresentSongs(const SongList& list) {
    std::vector<Song> songs;
    for (const auto& song : list) {
        if (song) songs.push_back(*song);
    }
    return songs;
}

}  // namespace tunegrab::provider::kuwo
