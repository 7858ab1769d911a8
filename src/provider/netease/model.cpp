#include "provider/netease/model.h"

#include <fmt/format.h>

#include "utils/path.h"
#include "utils/utf8.h"

namespace tunegrab::provider::netease {

MP3 resolve(const Song& song) {
    std::string artists;
    bool first = true;
    for (const auto& artist : song.Artist) {
        if (!artist) continue;
        if (!first) artists += ' ';
        artists += utils::TrimWhiteSpace(artist->Name);
        first = false;
    }
    MP3 track;
    track.FileName = utils::TrimInvalidFilePathChars(
        fmt::format("{} - {}.mp3", artists, utils::TrimWhiteSpace(song.Name)));
    track.Provider = Service::NetEase;
    return track;
}

}  // namespace tunegrab::provider::netease
