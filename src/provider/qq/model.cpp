#include "provider/qq/model.h"

#include <fmt/format.h>

#include <algorithm>

#include "provider/kit/prepare.h"
#include "utils/utf8.h"

namespace tunegrab::provider::qq {

std::string MidURLInfo::NoKeyReason() const {
    switch (Result) {
        case 104003:
            return "104003: needs a QQ Music VIP login";
        case 104004:
            return "104004: the key was refused";
        case 104013:
            return "104013: not for this device";
        case 101404:
            return "101404: no such file";
        case 0:
            return "the answer holds no key for it";
        default:
            return fmt::format("{}: no key", Result);
    }
}

std::string PartCodeText(std::int64_t code) {
    switch (code) {
        case 2000:
            return "2000: the call asks for a signature";
        case 2001:
            return "2001: QQ Music's risk control turned this client away (log in on y.qq.com "
                   "in a browser, or try again later)";
        case 1000:
        case -100:
        case 104400:
        case 104401:
            return fmt::format("{}: login expired", code);
        default:
            return std::to_string(code);
    }
}

std::string CDInfoStatus::Text() const {
    if (Code != 0) return Msg.empty() ? std::to_string(Code) : fmt::format("{}: {}", Code, Msg);
    return fmt::format("subcode {}: {}", Subcode, Msg);
}

Track TrackOf(const Song& song) {
    const std::string singers = kit::JoinNames(song.Singer, &Singer::Name);
    // Today's records carry the name as "title" too, but where only the
    // name is there it stands in.
    const std::string& title = song.Title.empty() ? song.Name : song.Title;
    Track track = kit::NamedTrack(
        Service::QQ, fmt::format("{} - {}.mp3", singers, utils::TrimWhiteSpace(title)));
    TrackInfo& info = track.Info;
    info.Title = utils::TrimWhiteSpace(title);
    info.Artists = kit::NamesOf(song.Singer, &Singer::Name);
    info.Album = song.Album.Name;
    info.Track = static_cast<int>(std::clamp<std::int64_t>(song.IndexAlbum, 0, 9999));
    info.Year = kit::YearOf(song.TimePublic);
    info.SongId = song.Mid;
    info.Seconds = static_cast<int>(kit::SaneSeconds(song.Interval));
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
