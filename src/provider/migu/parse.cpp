/*
 * Matches a Migu address against regular expressions and hands the one that fits to the kit with a
 * table of page names. Recognise tries the forms of today's site first and then the older
 * /v3/music/ paths. The first group of each page expression captures a name that must stand in the
 * table passed with it, the second the id. TargetOf runs the location of a followed short link
 * through the same Recognise.
 */
#include "provider/migu/parse.h"

#include <array>

#include "provider/kit/recognise.h"
#include "provider/kit/short_link.h"

namespace tunegrab::provider::migu {
namespace {

constexpr std::array<kit::PageForm, 4> kPages = {{
    {"song", PageKind::kSong},
    {"artist", PageKind::kArtist},
    {"album", PageKind::kAlbum},
    {"playlist", PageKind::kPlaylist},
}};

// The pages of today's site (its v5 pages and the app's share pages),
// each kind making the request of the older page of the same kind; a song
// is named by its song id or its content id there.
constexpr std::array<kit::PageForm, 8> kTodaysPages = {{
    {"playlist", PageKind::kPlaylist},
    {"playListDetail", PageKind::kPlaylist},
    {"song", PageKind::kSong, IdForm::kSongId},
    {"songDetail", PageKind::kSong, IdForm::kContentId},
    {"album", PageKind::kAlbum},
    {"albumDetail", PageKind::kAlbum},
    {"singerDetail", PageKind::kArtist},
    {"singer", PageKind::kArtist},
}};

}  // namespace

Result<Page> TargetOf(std::string_view location, std::string_view) {
    if (location.empty()) return std::unexpected(Error("the short link leads nowhere"));
    auto target = Recognise(location);
    if (!target) {
        return std::unexpected(Error(fmt::format(
            "the short link leads to {}, which is no Migu song, album, playlist or singer",
            location)));
    }
    return target;
}

Result<Page> Recognise(std::string_view address) {
    const re2::StringPiece text(address.data(), address.size());
    // The optional group lets other parameters stand before the id, yet the key must directly
    // follow "?" or "&". So "playlist?from=x&id=12" gives "playlist" and "12", while
    // "playlist?xid=12" does not match.
    static const RE2 playlist(
        R"(/v5/#/(playlist|playListDetail)\?(?:[^#]*&)?(?:playlistId|id|listId)=(\d+))");
    static const RE2 song(R"(/v5/#/(song)/(\d+))");
    static const RE2 song_detail(R"(/v5/#/(songDetail)\?(?:[^#]*&)?cId=(\w+))");
    static const RE2 album(R"(/v5/#/(album|albumDetail)\?(?:[^#]*&)?albumId=(\d+))");
    static const RE2 singer(R"(/v5/#/(singerDetail)\?(?:[^#]*&)?id=(\d+))");
    static const RE2 share(R"(/p/share/(playlist|album|singer)/index\.html\?(?:[^#]*&)?id=(\d+))");
    // PartialMatch captures nothing here and just picks the form; the first that fits decides, and
    // its result is returned even if it is an error.
    for (const RE2* form : {&playlist, &song, &song_detail, &album, &singer, &share}) {
        if (RE2::PartialMatch(text, *form)) {
            return kit::RecognisePage(address, Service::Migu, *form, kTodaysPages);
        }
    }
    static const RE2 pattern(R"(/v3/music/(song|artist|album|playlist)/(\d+))");
    return kit::RecognisePage(address, Service::Migu, pattern, kPages);
}

Result<Page> RecogniseShortLink(std::string_view address) {
    // Captures the code with its slash and allows one path segment: "host/Ab12/?x=1" gives
    // "/Ab12", and "host/a/b" does not match.
    static const RE2 pattern(R"(^(?:https?://)?[^/?#]+(/\w+)/?(?:[?&#].*)?$)");
    return kit::RecogniseShortLink(address, pattern, Service::Migu);
}

}  // namespace tunegrab::provider::migu
