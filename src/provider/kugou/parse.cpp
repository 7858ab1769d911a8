#include "provider/kugou/parse.h"

#include <re2/re2.h>

#include <string>

#include "provider/kit/short_link.h"
#include "provider/kugou/api.h"
#include "provider/kugou/share.h"
#include "scribe/scribe.h"

namespace tunegrab::provider::kugou {

Result<Page> Recognise(std::string_view address) {
    scribe::Debug("Use kugou music parser");
    static const RE2 pattern(
        R"(/(song|singer|yy/album/single|yy/special/single)/(#hash=(\w+)|(\d+).html))");
    std::string kind, either, hash, digits;
    const re2::StringPiece text(address.data(), address.size());
    if (!RE2::PartialMatch(text, pattern, &kind, &either, &hash, &digits)) {
        // The shares of today: a playlist's share code, a song's hash in
        // the query.
        static const RE2 share_code(R"(/songlist/gcid_(\w+))");
        std::string code;
        if (RE2::PartialMatch(text, share_code, &code)) {
            return Page{Service::Kugou, PageKind::kPlaylist, code, IdForm::kShareCode};
        }
        static const RE2 shared_song(R"(\?(?:[^#]*&)?hash=(\w+))");
        if (RE2::PartialMatch(text, shared_song, &hash)) return SongOfHash(hash);
        if (auto list = SharedListOf(address)) return *list;
        // The numeric code users share as text.
        static const RE2 kugou_code(R"(\s*kugou:(\d{1,20})\s*)");
        if (RE2::FullMatch(text, kugou_code, &code)) {
            return Page{Service::Kugou, PageKind::kPlaylist, code, IdForm::kCode};
        }
        return std::unexpected(Error("invalid kugou music address"));
    }
    if (kind == "song") return SongOfHash(hash);
    const PageKind page = kind == "singer"            ? PageKind::kArtist
                          : kind == "yy/album/single" ? PageKind::kAlbum
                                                      : PageKind::kPlaylist;
    return Page{Service::Kugou, page, digits};
}

Result<Page> RecogniseShortLink(std::string_view address) {
    static const RE2 pattern(R"(^(?:https?://)?[^/?#]+(/song\.html\?id=\w+|/\w+)/?(?:[?&#].*)?$)");
    return kit::RecogniseShortLink(address, pattern, Service::Kugou);
}

}  // namespace tunegrab::provider::kugou
