#include "provider/migu/model.h"

#include <fmt/format.h>

#include <algorithm>

#include "provider/kit/prepare.h"
#include "utils/utf8.h"

namespace tunegrab::provider::migu {

MP3 resolve(const Song& song) {
    std::string singers = song.Singer;
    std::ranges::replace(singers, '|', ' ');
    return kit::NamedTrack(
        Service::Migu, fmt::format("{} - {}.mp3", singers, utils::TrimWhiteSpace(song.SongName)));
}

}  // namespace tunegrab::provider::migu
