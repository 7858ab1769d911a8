#include "provider/migu/model.h"

#include <fmt/format.h>

#include <algorithm>

#include "provider/context.h"
#include "provider/kit/prepare.h"
#include "scribe/scribe.h"
#include "utils/utf8.h"

namespace tunegrab::provider::migu {

// Any other shape leaves the name as it was, without an error.
void JsonDecode(const nlohmann::json& json, SingerName& name, utils::JsonDecoder&) {
    if (json.is_string()) name.Text = json.get<std::string>();
    if (json.is_object() && json.contains("singer") && json["singer"].is_string()) {
        name.Text = json["singer"].get<std::string>();
    }
}

nlohmann::ordered_json JsonEncode(const SingerName& name, utils::JsonEncoder&) { return name.Text; }

Track TrackOf(const Song& song) {
    std::string singers = song.Singer;
    std::ranges::replace(singers, '|', ' ');
    if (singers.empty()) singers = kit::JoinNames(song.Artists, &Name::Text);
    if (singers.empty()) singers = kit::JoinNames(song.SingerList, &Name::Text);
    Track track = kit::NamedTrack(
        Service::Migu, fmt::format("{} - {}.mp3", singers, utils::TrimWhiteSpace(song.SongName)));
    TrackInfo& info = track.Info;
    info.Title = utils::TrimWhiteSpace(song.SongName);
    std::vector<std::string> named;
    for (std::string_view rest = song.Singer; !rest.empty();) {
        const std::size_t bar = std::min(rest.find('|'), rest.size());
        std::string singer(utils::TrimWhiteSpace(rest.substr(0, bar)));
        if (!singer.empty()) named.push_back(std::move(singer));
        rest.remove_prefix(std::min(bar + 1, rest.size()));
    }
    info.Artists = !named.empty()          ? named
                   : !song.Artists.empty() ? kit::NamesOf(song.Artists, &Name::Text)
                                           : kit::NamesOf(song.SingerList, &Name::Text);
    info.Album = song.Album;
    info.SongId = song.CopyrightId;
    info.Seconds = song.Duration > 0 ? static_cast<int>(kit::SaneSeconds(song.Duration))
                                     : kit::SecondsOf(song.Length);
    // The lyric file the answer names, fetched when the track is saved.
    if (song.LrcUrl.starts_with("http://") || song.LrcUrl.starts_with("https://")) {
        track.Lyrics = [url = song.LrcUrl](const Context& run) -> std::string {
            auto text = run.client.GetSmall(Service::Migu, url, fetch::kMostLyricBytes);
            if (!text) {
                scribe::Debugf("no lyrics at {}: {}", url, text.error().Text());
                return "";
            }
            return utils::ToValidUtf8(*text);
        };
    }
    for (const Image& image : kit::Present(song.AlbumImgs)) {
        if (!image.Img.empty()) {
            info.CoverURL = image.Img;
            break;
        }
    }
    return track;
}

}  // namespace tunegrab::provider::migu
