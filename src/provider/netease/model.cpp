#include "provider/netease/model.h"

#include <fmt/format.h>

#include "provider/kit/prepare.h"
#include "utils/utf8.h"

namespace tunegrab::provider::netease {

bool AnswerStatus::RiskControl() const {
    return Code == -460 || Code == -462 || Code == 8821 || Code == 405;
}

std::string AnswerStatus::Text() const {
    std::string text = fmt::format("{}: {}", Code, Msg.empty() ? Message : Msg);
    if (RiskControl()) text += fmt::format(" ({})", kRiskControlText);
    return text;
}

MP3 resolve(const Song& song) {
    const std::string artists = kit::JoinNames(song.Artist, &Artist::Name);
    MP3 track = kit::NamedTrack(
        Service::NetEase, fmt::format("{} - {}.mp3", artists, utils::TrimWhiteSpace(song.Name)));
    // Playable only once the address answer says so.
    track.Playable = false;
    return track;
}

}  // namespace tunegrab::provider::netease
