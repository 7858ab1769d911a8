#include "provider/migu/model.h"

#include <fmt/format.h>

#include <algorithm>

#include "utils/path.h"
#include "utils/utf8.h"

namespace tunegrab::provider::migu {

std::string AnswerStatus::Text() const { return fmt::format("{}: {}", Code, Info); }

std::string LookupStatus::Text() const { return fmt::format("{}: {}", ReturnCode, Msg); }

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
