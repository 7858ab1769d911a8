#include "provider/qq/spec.h"

#include <array>

#include "provider/kit/prepare.h"
#include "provider/qq/api.h"
#include "provider/qq/parse.h"
#include "provider/service_settings.h"

namespace tunegrab::provider::qq {
namespace {

// The variables that replace its settings.
constexpr std::array<conf::TextOverride<Settings>, 10> kOverrides = {{
    {"TUNEGRAB_QQ_CHECK_SONG", &Settings::check_song},
    {"TUNEGRAB_QQ_CHECK_PLAYLIST", &Settings::check_playlist},
    {"TUNEGRAB_QQ_WEB_HOST", &Settings::web_host},
    {"TUNEGRAB_QQ_API_HOST", &Settings::api_host},
    {"TUNEGRAB_QQ_UNIFIED_API_HOST", &Settings::unified_api_host},
    {"TUNEGRAB_QQ_MEDIA_HOST", &Settings::media_host},
    {"TUNEGRAB_QQ_MOBILE_MEDIA_HOST", &Settings::mobile_media_host},
    {"TUNEGRAB_QQ_STREAM_HOST", &Settings::stream_host},
    {"TUNEGRAB_QQ_IMAGE_HOST", &Settings::image_host},
    {"TUNEGRAB_QQ_COOKIE", &Settings::cookie},
}};

// What the user's session of it is made of.
constexpr std::array<std::string_view, 2> kSessionDomains = {"qq.com", "y.qq.com"};
constexpr std::array<std::string_view, 2> kSessionCookies = {"qqmusic_key", "qm_keyst"};
constexpr SessionHook kSession{
    .cookies = {.domains = kSessionDomains,
                .needed = kSessionCookies,
                .variable = "TUNEGRAB_QQ_COOKIE",
                .bare_name = "qqmusic_key"},
    .variable = SettingIn<&ServiceSettings::qq, &Settings::cookie>,
    .check = CheckSession,
};
}  // namespace

const ServiceSpec& Spec() {
    static const ServiceSpec spec{
        .service = Service::QQ,
        .name = "qq",
        .label = "QQ Music",
        .web_host = SettingIn<&ServiceSettings::qq, &Settings::web_host>,
        .forms = kAddressForms,
        .recognise = Recognise,
        .resolve = Resolve,
        .session = &kSession,
        .origin = [](const ServiceSettings& settings) { return "https://" + settings.qq.api_host; },
        .load_settings = LoadOverrides<&ServiceSettings::qq, kOverrides>,
        .check_song = SettingIn<&ServiceSettings::qq, &Settings::check_song>,
        .check_playlist = SettingIn<&ServiceSettings::qq, &Settings::check_playlist>,
    };
    return spec;
}

Result<std::vector<Track>> Resolve(const Context& run, const Page& page) {
    switch (page.kind) {
        case PageKind::kSong: {
            auto song = GetSong(run, page.id);
            if (!song) return std::unexpected(song.error());
            return PrepareTracks(run, kit::Present(song->Data), ".");
        }
        case PageKind::kArtist: {
            auto singer = GetArtist(run, page.id);
            if (!singer) return std::unexpected(singer.error());
            std::vector<Song> songs;
            for (const SingerItem& item : kit::Present(singer->Data.List)) {
                if (item.MusicData) songs.push_back(*item.MusicData);
            }
            return PrepareTracks(run, songs, kit::SavePathFrom(singer->Data.SingerName));
        }
        case PageKind::kAlbum: {
            auto album = GetAlbum(run, page.id);
            if (!album) return std::unexpected(album.error());
            return PrepareTracks(run, kit::Present(album->Data.GetSongInfo),
                                 kit::SavePathFrom(album->Data.GetAlbumInfo.FAlbumName));
        }
        case PageKind::kPlaylist:
        case PageKind::kShortLink:
            break;
    }
    auto playlist = GetPlaylist(run, page.id);
    if (!playlist) return std::unexpected(playlist.error());
    std::vector<Track> tracks;
    for (const CD& disc : kit::Present(playlist->Data.CDList)) {
        auto disc_tracks =
            PrepareTracks(run, kit::Present(disc.SongList), kit::SavePathFrom(disc.DissName));
        if (!disc_tracks) continue;
        for (Track& track : *disc_tracks) tracks.push_back(std::move(track));
    }
    return tracks;
}

}  // namespace tunegrab::provider::qq
