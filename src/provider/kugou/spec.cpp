#include "provider/kugou/spec.h"

#include <array>

#include "provider/context.h"
#include "provider/kit/prepare.h"
#include "provider/kit/short_link.h"
#include "provider/kugou/api.h"
#include "provider/kugou/chain.h"
#include "provider/kugou/login.h"
#include "provider/kugou/parse.h"
#include "provider/kugou/share.h"
#include "provider/service_settings.h"

namespace tunegrab::provider::kugou {
namespace {

Result<std::vector<Track>> SongTracks(const Context& run, const Page& page) {
    auto found = GetSong(run, page.id);
    if (!found) return std::unexpected(found.error());
    const SongResponse& answer = *found;
    const Song song{answer.FileName,     answer.ExtName,      answer.Hash,
                    answer.Extra.HQHash, answer.Extra.SQHash, answer.TimeLength};
    if (answer.Sold()) {
        Track track = TrackOf(song);
        track.SavePath = ".";
        track.Playable = false;
        track.UnavailableReason = kSoldReason;
        return std::vector<Track>{std::move(track)};
    }
    return PrepareTracks(run, {song}, ".");
}

Result<Listing> PlaylistOf(const Context& run, const Page& page) {
    switch (page.form) {
        case IdForm::kChain:
            return GetChainList(run, page.id);
        case IdForm::kListQuery:
            return GetZlist(run, page.id);
        case IdForm::kCode:
            return GetCodeList(run, page.id);
        case IdForm::kShareCode:
        case IdForm::kCollectionId:
            return GetSharedPlaylist(run, page);
        default:
            return GetPlaylist(run, page.id);
    }
}

// The variables that replace its settings.
constexpr std::array<conf::TextOverride<Settings>, 14> kOverrides = {{
    {"TUNEGRAB_KUGOU_CHECK_SONG", &Settings::check_song},
    {"TUNEGRAB_KUGOU_CHECK_PLAYLIST", &Settings::check_playlist},
    {"TUNEGRAB_KUGOU_WEB_HOST", &Settings::web_host},
    {"TUNEGRAB_KUGOU_MOBILE_API_HOST", &Settings::mobile_api_host},
    {"TUNEGRAB_KUGOU_CATALOGUE_API_HOST", &Settings::catalogue_api_host},
    {"TUNEGRAB_KUGOU_SONG_ADDRESS_HOST", &Settings::song_address_host},
    {"TUNEGRAB_KUGOU_SHARE_HOST", &Settings::share_host},
    {"TUNEGRAB_KUGOU_SPECIAL_HOST", &Settings::special_host},
    {"TUNEGRAB_KUGOU_SHORT_HOST", &Settings::short_host},
    {"TUNEGRAB_KUGOU_ZLIST_HOST", &Settings::zlist_host},
    {"TUNEGRAB_KUGOU_SHARE_PAGE_HOST", &Settings::share_page_host},
    {"TUNEGRAB_KUGOU_CODE_LIST_HOST", &Settings::code_list_host},
    {"TUNEGRAB_KUGOU_LOGIN_HOST", &Settings::login_host},
    {"TUNEGRAB_KUGOU_COOKIE", &Settings::cookie},
}};

// What the user's session of it is made of.
constexpr std::array<std::string_view, 1> kSessionDomains = {"kugou.com"};
// Any of its cookies will do; the QR login of -login kugou stores the web
// player's.
constexpr SessionHook kSession{
    .cookies = {.domains = kSessionDomains,
                .needed = {},
                .variable = "TUNEGRAB_KUGOU_COOKIE",
                .bare_name = ""},
    .variable = SettingIn<&ServiceSettings::kugou, &Settings::cookie>,
    .login = QrLogin,
    .login_flag = "-login kugou",
};
}  // namespace

const ServiceSpec& Spec() {
    static const ServiceSpec spec{
        .service = Service::Kugou,
        .name = "kugou",
        .label = "Kugou",
        .web_host = SettingIn<&ServiceSettings::kugou, &Settings::web_host>,
        .forms = kAddressForms,
        .recognise = Recognise,
        .resolve = Resolve,
        .code_prefix = "kugou:",
        .short_host = SettingIn<&ServiceSettings::kugou, &Settings::short_host>,
        .recognise_short = RecogniseShortLink,
        .session = &kSession,
        .load_settings = LoadOverrides<&ServiceSettings::kugou, kOverrides>,
        .check_song = SettingIn<&ServiceSettings::kugou, &Settings::check_song>,
        .check_playlist = SettingIn<&ServiceSettings::kugou, &Settings::check_playlist>,
    };
    return spec;
}

Result<std::vector<Track>> Resolve(const Context& run, const Page& page) {
    Result<Listing> listing;
    switch (page.kind) {
        case PageKind::kShortLink: {
            // Today's targets (a zlist or chain page) name the list in
            // their page.
            auto target = kit::FollowShortLink(run, page, run.services.kugou.short_host, TargetOf,
                                               kSessionDomains.front());
            if (!target) return std::unexpected(target.error());
            return Resolve(run, *target);
        }
        case PageKind::kSong:
            return SongTracks(run, page);
        case PageKind::kArtist:
            listing = GetArtist(run, page.id);
            break;
        case PageKind::kAlbum:
            listing = GetAlbum(run, page.id);
            break;
        case PageKind::kPlaylist:
            listing = PlaylistOf(run, page);
            break;
    }
    if (!listing) return std::unexpected(listing.error());
    std::vector<Track> tracks =
        PrepareTracks(run, listing->songs, kit::SavePathFrom(listing->name));
    // Only an album's info names its album and image.
    if (page.kind == PageKind::kAlbum) {
        for (Track& track : tracks) {
            track.Info.Album = listing->name;
            track.Info.CoverURL = listing->cover;
        }
    }
    return tracks;
}

}  // namespace tunegrab::provider::kugou
