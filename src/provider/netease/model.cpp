#include "provider/netease/model.h"

#include <fmt/format.h>

#include <algorithm>

#include "provider/kit/prepare.h"
#include "utils/utf8.h"

namespace tunegrab::provider::netease {

// -462 also counts in SessionRefused, so a caller that treats the two differently must choose
// which to ask first.
bool AnswerStatus::RiskControl() const {
    return Code == -460 || Code == -462 || Code == 8821 || Code == 405;
}

std::string AnswerStatus::Text() const {
    std::string text = fmt::format("{}: {}", Code, Msg.empty() ? Message : Msg);
    if (RiskControl()) text += fmt::format(" ({})", kRiskControlText);
    return text;
}

Track TrackOf(const Song& song) {
    const std::string artists = kit::JoinNames(song.Artist, &Artist::Name);
    Track track = kit::NamedTrack(
        Service::NetEase, fmt::format("{} - {}.mp3", artists, utils::TrimWhiteSpace(song.Name)));
    TrackInfo& info = track.Info;
    info.Title = utils::TrimWhiteSpace(song.Name);
    info.Artists = kit::NamesOf(song.Artist, &Artist::Name);
    info.Album = song.Album.Name;
    info.Track = static_cast<int>(std::clamp<std::int64_t>(song.Position, 0, 9999));
    info.Year = kit::YearOf(song.PublishTime > 0 ? song.PublishTime : song.Album.PublishTime);
    info.SongId = std::to_string(song.Id);
    info.Seconds = static_cast<int>(kit::SaneSeconds(song.Duration / 1000));
    info.CoverURL = song.Album.PicURL;
    // Playable only once the address answer says so.
    track.Playable = false;
    return track;
}

}  // namespace tunegrab::provider::netease
