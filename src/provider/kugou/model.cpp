#include "provider/kugou/model.h"

#include <fmt/format.h>

#include "provider/kit/prepare.h"

namespace tunegrab::provider::kugou {

void JsonDecode(const nlohmann::json& json, FailProcess& steps, utils::JsonDecoder&) {
    steps.Steps = json.is_array() ? json.size() : 0;
}

nlohmann::ordered_json JsonEncode(const FailProcess& steps, utils::JsonEncoder&) {
    return steps.Steps;
}

MP3 resolve(const Song& song) {
    return kit::NamedTrack(
        Service::Kugou,
        fmt::format("{}.{}", song.FileName, song.ExtName.empty() ? "mp3" : song.ExtName));
}

}  // namespace tunegrab::provider::kugou
