#include "provider/migu/model.h"

#include <fmt/format.h>

#include <algorithm>

#include "utils/path.h"
#include "utils/utf8.h"

namespace tunegrab::provider::migu {

MP3 resolve(const Song& song) {
    std::string singers = song.Singer;
    std::ranges::replace(singers, '|', ' ');
    MP3 track;
    track.FileName = utils::TrimInvalidFilePathChars(
        fmt::format("{} - {}.mp3", singers, utils::TrimWhiteSpace(song.SongName)));
    track.Playable = true;
    track.Provider = Service::Migu;
    return track;
}

}  // namespace tunegrab::provider::migu
