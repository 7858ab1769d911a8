#include "provider/kugou/model.h"

#include <fmt/format.h>

#include <algorithm>

#include "provider/kit/prepare.h"

namespace tunegrab::provider::kugou {

void JsonDecode(const nlohmann::json& json, FailProcess& steps, utils::JsonDecoder&) {
    // Anything but an array counts as 0 steps, which keeps AddressStatus::Sold() false.
    steps.Steps = json.is_array() ? json.size() : 0;
}

nlohmann::ordered_json JsonEncode(const FailProcess& steps, utils::JsonEncoder&) {
    return steps.Steps;
}

Track TrackOf(const Song& song) {
    Track track = kit::NamedTrack(
        Service::Kugou,
        fmt::format("{}.{}", song.FileName, song.ExtName.empty() ? "mp3" : song.ExtName));
    // The name is "Singers - Title", which the tags take apart.
    track.Info.SongId = song.Hash;
    track.Info.Seconds = static_cast<int>(kit::SaneSeconds(song.Duration));
    return track;
}

}  // namespace tunegrab::provider::kugou
