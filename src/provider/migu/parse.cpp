#include "provider/migu/parse.h"

#include <array>

#include "provider/kit/recognise.h"
#include "provider/kit/short_link.h"
#include "provider/migu/api.h"

namespace tunegrab::provider::migu {
namespace {

constexpr std::array<kit::PageKind, 4> kPages = {{
    {"song", "copyrightId", kit::Make<SongRequest>},
    {"artist", "singerId", kit::Make<ArtistRequest>},
    {"album", "resourceId", kit::Make<AlbumRequest>},
    {"playlist", "resourceId", kit::Make<PlaylistRequest>},
}};

// The pages of today's site (its v5 pages and the app's share pages),
// each kind making the request of the older page of the same kind; a song
// is named by its song id or its content id there.
constexpr std::array<kit::PageKind, 8> kTodaysPages = {{
    {"playlist", "resourceId", kit::Make<PlaylistRequest>},
    {"playListDetail", "resourceId", kit::Make<PlaylistRequest>},
    {"song", "songId", kit::Make<SongRequest>},
    {"songDetail", "contentId", kit::Make<SongRequest>},
    {"album", "resourceId", kit::Make<AlbumRequest>},
    {"albumDetail", "resourceId", kit::Make<AlbumRequest>},
    {"singerDetail", "singerId", kit::Make<ArtistRequest>},
    {"singer", "singerId", kit::Make<ArtistRequest>},
}};

// Where a short link leads: one of the service's pages.
Result<std::unique_ptr<MusicRequest>> TargetOf(std::string_view location, std::string_view) {
    if (location.empty()) return std::unexpected(Error("the short link leads nowhere"));
    auto target = parseMigu(location);
    if (!target) {
        return std::unexpected(Error(fmt::format(
            "the short link leads to {}, which is no Migu song, album, playlist or singer",
            location)));
    }
    return target;
}

}  // namespace

Result<std::unique_ptr<MusicRequest>> parseMigu(std::string_view address) {
    const re2::StringPiece text(address.data(), address.size());
    static const RE2 playlist(
        R"(/v5/#/(playlist|playListDetail)\?(?:[^#]*&)?(?:playlistId|id|listId)=(\d+))");
    static const RE2 song(R"(/v5/#/(song)/(\d+))");
    static const RE2 song_detail(R"(/v5/#/(songDetail)\?(?:[^#]*&)?cId=(\w+))");
    static const RE2 album(R"(/v5/#/(album|albumDetail)\?(?:[^#]*&)?albumId=(\d+))");
    static const RE2 singer(R"(/v5/#/(singerDetail)\?(?:[^#]*&)?id=(\d+))");
    static const RE2 share(R"(/p/share/(playlist|album|singer)/index\.html\?(?:[^#]*&)?id=(\d+))");
    for (const RE2* form : {&playlist, &song, &song_detail, &album, &singer, &share}) {
        if (RE2::PartialMatch(text, *form)) {
            return kit::RecognisePage(address, "migu", *form, kTodaysPages);
        }
    }
    static const RE2 pattern(R"(/v3/music/(song|artist|album|playlist)/(\d+))");
    return kit::RecognisePage(address, "migu", pattern, kPages);
}

Result<std::unique_ptr<MusicRequest>> parseMiguShortLink(std::string_view address) {
    static const RE2 pattern(R"(^(?:https?://)?[^/?#]+(/\w+)/?(?:[?&#].*)?$)");
    return kit::RecogniseShortLink(address, pattern, Service::Migu,
                                   &conf::Settings::migu_short_host, TargetOf);
}

}  // namespace tunegrab::provider::migu
