#include "provider/migu/model.h"

#include <fmt/format.h>

#include <algorithm>

#include "provider/kit/prepare.h"
#include "utils/utf8.h"

namespace tunegrab::provider::migu {

void JsonDecode(const nlohmann::json& json, SingerName& name, utils::JsonDecoder&) {
    if (json.is_string()) name.Text = json.get<std::string>();
    if (json.is_object() && json.contains("singer") && json["singer"].is_string()) {
        name.Text = json["singer"].get<std::string>();
    }
}

nlohmann::ordered_json JsonEncode(const SingerName& name, utils::JsonEncoder&) { return name.Text; }

MP3 resolve(const Song& song) {
    std::string singers = song.Singer;
    std::ranges::replace(singers, '|', ' ');
    if (singers.empty()) singers = kit::JoinNames(song.Artists, &Name::Text);
    if (singers.empty()) singers = kit::JoinNames(song.SingerList, &Name::Text);
    return kit::NamedTrack(
        Service::Migu, fmt::format("{} - {}.mp3", singers, utils::TrimWhiteSpace(song.SongName)));
}

}  // namespace tunegrab::provider::migu
