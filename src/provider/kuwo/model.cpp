#include "provider/kuwo/model.h"

#include <fmt/format.h>

#include <charconv>

#include "provider/kit/prepare.h"

namespace tunegrab::provider::kuwo {

void JsonDecode(const nlohmann::json& json, Count& count, utils::JsonDecoder& decoder) {
    if (json.is_number_integer()) {
        count.Value = json.get<std::int64_t>();
        return;
    }
    if (json.is_string()) {
        const std::string& text = json.get_ref<const std::string&>();
        std::int64_t value = 0;
        const auto [end, failure] = std::from_chars(text.data(), text.data() + text.size(), value);
        if (failure == std::errc() && end == text.data() + text.size()) {
            count.Value = value;
            return;
        }
    }
    decoder.Fail(fmt::format("cannot decode {} as a count", json.dump()));
}

nlohmann::ordered_json JsonEncode(const Count& count, utils::JsonEncoder&) { return count.Value; }

std::string AddressStatus::Text() const { return fmt::format("{}, {}", Code, Msg); }

std::string MobileStatus::Text() const {
    if (Code == 407) return "407: not available in this region";
    return fmt::format("{}: {}", Code, Msg);
}

MP3 resolve(const Song& song) {
    return kit::NamedTrack(Service::Kuwo, fmt::format("{} - {}.mp3", song.Artist, song.Name));
}

}  // namespace tunegrab::provider::kuwo
