#include "provider/kuwo/model.h"

#include <fmt/format.h>

#include <algorithm>
#include <charconv>

#include "provider/kit/prepare.h"
#include "utils/utf8.h"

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

Track TrackOf(const Song& song) {
    Track track =
        kit::NamedTrack(Service::Kuwo, fmt::format("{} - {}.mp3", song.Artist, song.Name));
    TrackInfo& info = track.Info;
    info.Title = utils::TrimWhiteSpace(song.Name);
    // Several singers come as one text joined by "&".
    for (std::string_view rest = song.Artist; !rest.empty();) {
        const std::size_t amp = std::min(rest.find('&'), rest.size());
        std::string artist(utils::TrimWhiteSpace(rest.substr(0, amp)));
        if (!artist.empty()) info.Artists.push_back(std::move(artist));
        rest.remove_prefix(std::min(amp + 1, rest.size()));
    }
    info.Album = song.Album;
    info.SongId = std::to_string(song.RId);
    info.Seconds = static_cast<int>(kit::SaneSeconds(song.Duration.Value));
    info.CoverURL = song.AlbumPic.empty() ? song.Pic : song.AlbumPic;
    return track;
}

}  // namespace tunegrab::provider::kuwo
