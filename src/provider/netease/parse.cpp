/*
 * Finds the page kind and id in an address; the id travels on as text, checked here to fit 64 bits
 * so that PageNumber can convert it again.
 */
#include "provider/netease/parse.h"

#include <re2/re2.h>

#include <charconv>
#include <optional>
#include <string>

#include "scribe/scribe.h"

namespace tunegrab::provider::netease {

namespace {

std::optional<std::int64_t> NumberOf(std::string_view digits) {
    std::int64_t id = 0;
    const auto [end, failure] = std::from_chars(digits.data(), digits.data() + digits.size(), id);
    // Both checks count: overflow sets the failure, while "12a" parses as 12 and shows only in the
    // end pointer.
    if (failure != std::errc() || end != digits.data() + digits.size()) return std::nullopt;
    return id;
}

}  // namespace

Result<Page> Recognise(std::string_view address) {
    scribe::Debug("Use netease music parser");
    // Compiled once. The match may start anywhere, but id must come right after the question mark:
    // "/song?id=12&x=1" gives song and 12.
    static const RE2 pattern(R"(/(song|artist|album|playlist)\?id=(\d+))");
    std::string kind, digits;
    if (!RE2::PartialMatch(re2::StringPiece(address.data(), address.size()), pattern, &kind,
                           &digits)) {
        return std::unexpected(Error("invalid netease music address"));
    }
    // The pattern sets no length limit, so 9223372036854775808 matches and is refused here.
    if (!NumberOf(digits)) {
        return std::unexpected(
            Errorf("strconv.ParseInt: parsing {}: value out of range", "\"" + digits + "\""));
    }
    // The pattern admits four kinds, so what remains is a playlist.
    const PageKind page = kind == "song"     ? PageKind::kSong
                          : kind == "artist" ? PageKind::kArtist
                          : kind == "album"  ? PageKind::kAlbum
                                             : PageKind::kPlaylist;
    return Page{Service::NetEase, page, std::move(digits)};
}

std::int64_t PageNumber(const Page& page) { return NumberOf(page.id).value_or(0); }

}  // namespace tunegrab::provider::netease
