#include "provider/qq/model.h"

#include <fmt/format.h>

#include "utils/path.h"
#include "utils/utf8.h"

namespace tunegrab::provider::qq {

MP3 resolve(const Song& song) {
    std::string singers;
    bool first = true;
    for (const auto& singer : song.Singer) {
        if (!singer) continue;
        if (!first) singers += ' ';
        singers += utils::TrimWhiteSpace(singer->Name);
        first = false;
    }
    MP3 track;
    track.FileName = utils::TrimInvalidFilePathChars(
        fmt::format("{} - {}.mp3", singers, utils::TrimWhiteSpace(song.Title)));
    track.Playable = true;
    track.Provider = Service::QQ;
    return track;
}

std::string Stem(const MidURLInfo& entry) {
    const std::string& name = entry.FileName;
    if (name.size() <= 4) return entry.SongMid;
    std::string base = name;
    const std::size_t dot = name.rfind('.');
    if (dot != std::string::npos && name.find_first_of("/\\", dot) == std::string::npos) {
        base = name.substr(0, dot);
    }
    // A name whose part before the extension is too short to hold the
    // 4-byte prefix has no stem of its own; the song mid stands in.
    if (base.size() < 4) return entry.SongMid;
    return base.substr(4);
}

}  // namespace tunegrab::provider::qq
