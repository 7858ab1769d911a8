/*
 * Describes Migu to the rest of the program and turns its pages into tracks. Spec hands out one
 * record that holds the recognisers, the settings accessors, the session hook and Resolve. Resolve
 * switches on the page kind, fetches the song, artist, album or playlist, and passes the songs
 * with a save path to PrepareTracks. A short link is followed first and its target resolved in the
 * same way.
 */
#include "provider/migu/spec.h"

#include <array>
#include <optional>

#include "provider/context.h"
#include "provider/kit/prepare.h"
#include "provider/kit/short_link.h"
#include "provider/migu/api.h"
#include "provider/migu/parse.h"
#include "provider/service_settings.h"

namespace tunegrab::provider::migu {
namespace {

// The first collection of the answer, which the list call is sure to hold.
template <class Collection>
std::vector<Track> PrepareFirst(const Context& run,
                                const std::vector<std::optional<Collection>>& resources) {
    // front() below needs at least one entry, so a caller may pass only an answer that holds a
    // collection. Further collections are ignored.
    const std::vector<Collection> present = kit::Present(resources);
    return PrepareTracks(run, kit::Present(present.front().SongItems),
                         kit::SavePathFrom(present.front().Title));
}

// The variables that replace its settings.
constexpr std::array<conf::TextOverride<Settings>, 9> kOverrides = {{
    {"TUNEGRAB_MIGU_CHECK_SONG", &Settings::check_song},
    {"TUNEGRAB_MIGU_CHECK_PLAYLIST", &Settings::check_playlist},
    {"TUNEGRAB_MIGU_PD_HOST", &Settings::pd_host},
    {"TUNEGRAB_MIGU_WEB_HOST", &Settings::web_host},
    {"TUNEGRAB_MIGU_APP_API_HOST", &Settings::app_api_host},
    {"TUNEGRAB_MIGU_RESOURCE_HOST", &Settings::resource_host},
    {"TUNEGRAB_MIGU_MUSICAPP_HOST", &Settings::musicapp_host},
    {"TUNEGRAB_MIGU_SHORT_HOST", &Settings::short_host},
    {"TUNEGRAB_MIGU_COOKIE", &Settings::cookie},
}};

// What the user's session of it is made of.
constexpr std::array<std::string_view, 1> kSessionDomains = {"migu.cn"};
constexpr SessionHook kSession = CookieSession(
    kSessionDomains, "TUNEGRAB_MIGU_COOKIE", SettingIn<&ServiceSettings::migu, &Settings::cookie>);

}  // namespace

const ServiceSpec& Spec() {
    // Built on the first call and shared by later ones, so the returned reference stays valid for
    // the rest of the run. The session pointer is good for as long, since kSession is a constant
    // at namespace scope.
    static const ServiceSpec spec{
        .service = Service::Migu,
        .name = "migu",
        .label = "Migu",
        .web_host = SettingIn<&ServiceSettings::migu, &Settings::web_host>,
        .forms = kAddressForms,
        .recognise = Recognise,
        .resolve = Resolve,
        .share_host = kShareHost,
        .short_host = SettingIn<&ServiceSettings::migu, &Settings::short_host>,
        .recognise_short = RecogniseShortLink,
        .session = &kSession,
        .load_settings = LoadOverrides<&ServiceSettings::migu, kOverrides>,
        .check_song = SettingIn<&ServiceSettings::migu, &Settings::check_song>,
        .check_playlist = SettingIn<&ServiceSettings::migu, &Settings::check_playlist>,
    };
    return spec;
}

Result<std::vector<Track>> Resolve(const Context& run, const Page& page) {
    switch (page.kind) {
        case PageKind::kShortLink: {
            auto target = kit::FollowShortLink(run, page, run.services.migu.short_host, TargetOf);
            if (!target) return std::unexpected(target.error());
            // TargetOf gets its page from Recognise, whose tables list no short link, so this
            // second call lands in one of the page cases and does not recurse further.
            return Resolve(run, *target);
        }
        case PageKind::kSong: {
            // The form goes along with the id because a song page may be named by a song id or by
            // a content id.
            auto song = GetSong(run, page.id, page.form);
            if (!song) return std::unexpected(song.error());
            // A lone song has no collection title to name a folder after, so its save path is ".".
            return PrepareTracks(run, kit::Present(song->Data), ".");
        }
        case PageKind::kArtist: {
            auto artist = GetArtist(run, page.id);
            if (!artist) return std::unexpected(artist.error());
            return PrepareTracks(run, artist->songs, kit::SavePathFrom(artist->name));
        }
        case PageKind::kAlbum: {
            auto album = GetAlbum(run, page.id);
            if (!album) return std::unexpected(album.error());
            return PrepareFirst(run, album->Data);
        }
        case PageKind::kPlaylist:
            // Playlists are handled after the switch, which also gives the function a return value
            // on the path that leaves it.
            break;
    }
    auto playlist = GetPlaylist(run, page.id);
    if (!playlist) return std::unexpected(playlist.error());
    return PrepareFirst(run, playlist->Data);
}

}  // namespace tunegrab::provider::migu
