#include "provider/netease/spec.h"

#include <algorithm>
#include <array>

#include "provider/context.h"
#include "provider/kit/prepare.h"
#include "provider/netease/api.h"
#include "provider/netease/login.h"
#include "provider/netease/parse.h"
#include "provider/service_settings.h"

namespace tunegrab::provider::netease {
namespace {

// A playlist's songs asked for 1,000 at a time, each batch with its
// addresses.
Result<std::vector<Track>> PlaylistTracks(const Context& run, const PlaylistResponse& playlist) {
    constexpr std::size_t kBatch = 1000;
    const std::string save_path = kit::SavePathFrom(playlist.Playlist.Name);
    const std::vector<TrackId> track_ids = kit::Present(playlist.Playlist.TrackIds);
    std::vector<Track> tracks;
    for (std::size_t start = 0; start < track_ids.size(); start += kBatch) {
        std::vector<std::int64_t> ids;
        for (std::size_t i = start; i < std::min(start + kBatch, track_ids.size()); ++i) {
            ids.push_back(track_ids[i].Id);
        }
        auto songs = GetSongs(run, ids);
        if (!songs) return std::unexpected(songs.error());
        auto batch = PrepareTracks(run, *songs, save_path);
        if (!batch) return std::unexpected(batch.error());
        for (Track& track : *batch) tracks.push_back(std::move(track));
    }
    return tracks;
}

// The variables that replace its settings.
constexpr std::array<conf::TextOverride<Settings>, 5> kOverrides = {{
    {"TUNEGRAB_NETEASE_CHECK_SONG", &Settings::check_song},
    {"TUNEGRAB_NETEASE_CHECK_PLAYLIST", &Settings::check_playlist},
    {"TUNEGRAB_NETEASE_WEB_HOST", &Settings::web_host},
    {"TUNEGRAB_NETEASE_RSA_MODULUS", &Settings::rsa_modulus},
    {"TUNEGRAB_NETEASE_COOKIE", &Settings::cookie},
}};

// What the user's session of it is made of, kept where stored files have
// always had it, and its own login.
constexpr std::array<std::string_view, 1> kSessionDomains = {"music.163.com"};
constexpr std::array<std::string_view, 1> kSessionCookies = {"MUSIC_U"};
constexpr SessionHook kSession{
    .cookies = {.domains = kSessionDomains,
                .needed = kSessionCookies,
                .variable = "TUNEGRAB_NETEASE_COOKIE",
                .bare_name = "MUSIC_U"},
    .variable = SettingIn<&ServiceSettings::netease, &Settings::cookie>,
    .stored_in = &conf::Config::Cookies,
    // Without a session the pages are asked as a visitor, whose free songs
    // come; a login comes first only where one was asked for.
    .needs_login =
        [](const Context& run) {
            return !run.config.LoginMethod.empty() && !IsAuthenticated(run.config);
        },
    .login = Login,
    .login_flag = "-login qr",
    .wanting_login = kNeedsLogin,
    .renewable = Renewable,
    .renew = Renew,
    .check = CheckSession,
};

}  // namespace

const ServiceSpec& Spec() {
    static const ServiceSpec spec{
        .service = Service::NetEase,
        .name = "netease",
        .label = "NetEase",
        .web_host = SettingIn<&ServiceSettings::netease, &Settings::web_host>,
        .forms = kAddressForms,
        .recognise = Recognise,
        .resolve = Resolve,
        .session = &kSession,
        .origin =
            [](const ServiceSettings& settings) { return "https://" + settings.netease.web_host; },
        .load_settings = LoadOverrides<&ServiceSettings::netease, kOverrides>,
        .check_song = SettingIn<&ServiceSettings::netease, &Settings::check_song>,
        .check_playlist = SettingIn<&ServiceSettings::netease, &Settings::check_playlist>,
    };
    return spec;
}

Result<std::vector<Track>> Resolve(const Context& run, const Page& page) {
    const std::int64_t id = PageNumber(page);
    switch (page.kind) {
        case PageKind::kSong: {
            auto songs = GetSongs(run, {id});
            if (!songs) return std::unexpected(songs.error());
            return PrepareTracks(run, *songs, ".");
        }
        case PageKind::kArtist: {
            auto artist = GetArtist(run, id);
            if (!artist) return std::unexpected(artist.error());
            std::vector<std::int64_t> ids;
            for (const Song& song : kit::Present(artist->HotSongs)) ids.push_back(song.Id);
            auto songs = GetSongs(run, ids);
            if (!songs) return std::unexpected(songs.error());
            return PrepareTracks(run, *songs, kit::SavePathFrom(artist->Artist.Name));
        }
        case PageKind::kAlbum: {
            auto album = GetAlbum(run, id);
            if (!album) return std::unexpected(album.error());
            return PrepareTracks(run, kit::Present(album->Songs),
                                 kit::SavePathFrom(album->Album.Name));
        }
        case PageKind::kPlaylist:
        case PageKind::kShortLink:
            break;
    }
    auto playlist = GetPlaylist(run, id);
    if (!playlist) return std::unexpected(playlist.error());
    return PlaylistTracks(run, *playlist);
}

}  // namespace tunegrab::provider::netease
