#include "provider/kuwo/spec.h"

#include <array>

#include "provider/kit/prepare.h"
#include "provider/kuwo/api.h"
#include "provider/kuwo/parse.h"
#include "provider/service_settings.h"

namespace tunegrab::provider::kuwo {
namespace {

// The variables that replace its settings.
constexpr std::array<conf::TextOverride<Settings>, 8> kOverrides = {{
    {"TUNEGRAB_KUWO_CHECK_SONG", &Settings::check_song},
    {"TUNEGRAB_KUWO_CHECK_PLAYLIST", &Settings::check_playlist},
    {"TUNEGRAB_KUWO_WEB_HOST", &Settings::web_host},
    {"TUNEGRAB_KUWO_MOBILE_HOST", &Settings::mobile_host},
    {"TUNEGRAB_KUWO_WAPI_HOST", &Settings::wapi_host},
    {"TUNEGRAB_KUWO_TOKEN_COOKIE", &Settings::token_cookie},
    {"TUNEGRAB_KUWO_MOBILE_SOURCE", &Settings::mobile_source},
    {"TUNEGRAB_KUWO_COOKIE", &Settings::cookie},
}};

// What the user's session of it is made of.
constexpr std::array<std::string_view, 1> kSessionDomains = {"kuwo.cn"};
constexpr SessionHook kSession = CookieSession(
    kSessionDomains, "TUNEGRAB_KUWO_COOKIE", SettingIn<&ServiceSettings::kuwo, &Settings::cookie>);

}  // namespace

const ServiceSpec& Spec() {
    static const ServiceSpec spec{
        .service = Service::Kuwo,
        .name = "kuwo",
        .label = "Kuwo",
        .web_host = SettingIn<&ServiceSettings::kuwo, &Settings::web_host>,
        .forms = kAddressForms,
        .recognise = Recognise,
        .resolve = Resolve,
        .session = &kSession,
        .origin =
            [](const ServiceSettings& settings) { return "http://" + settings.kuwo.web_host; },
        .load_settings = LoadOverrides<&ServiceSettings::kuwo, kOverrides>,
        .check_song = SettingIn<&ServiceSettings::kuwo, &Settings::check_song>,
        .check_playlist = SettingIn<&ServiceSettings::kuwo, &Settings::check_playlist>,
    };
    return spec;
}

Result<std::vector<Track>> Resolve(const Context& run, const Page& page) {
    if (page.kind == PageKind::kSong) {
        auto song = GetSong(run, page.id);
        if (!song) return std::unexpected(song.error());
        return PrepareTracks(run, {*song}, ".");
    }
    const auto listing = page.kind == PageKind::kArtist  ? GetArtist(run, page.id)
                         : page.kind == PageKind::kAlbum ? GetAlbum(run, page.id)
                                                         : GetPlaylist(run, page.id);
    if (!listing) return std::unexpected(listing.error());
    return PrepareTracks(run, listing->songs, kit::SavePathFrom(listing->name));
}

}  // namespace tunegrab::provider::kuwo
