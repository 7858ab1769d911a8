#include "provider/netease/parse.h"

#include <re2/re2.h>

#include <charconv>
#include <string>

#include "provider/netease/api.h"
#include "scribe/scribe.h"

namespace tunegrab::provider::netease {

Result<std::unique_ptr<MusicRequest>> parseNetEase(std::string_view address) {
    scribe::Debug("Use netease music parser");
    static const RE2 pattern(R"(/(song|artist|album|playlist)\?id=(\d+))");
    std::string kind, digits;
    if (!RE2::PartialMatch(re2::StringPiece(address.data(), address.size()), pattern, &kind,
                           &digits)) {
        return std::unexpected(Error("invalid netease music address"));
    }
    std::int64_t id = 0;
    const auto [end, failure] = std::from_chars(digits.data(), digits.data() + digits.size(), id);
    if (failure != std::errc() || end != digits.data() + digits.size()) {
        return std::unexpected(
            Errorf("strconv.ParseInt: parsing %s: value out of range", "\"" + digits + "\""));
    }
    if (kind == "song") return std::make_unique<SongRequest>(NewSongRequest({id}));
    if (kind == "artist") return std::make_unique<ArtistRequest>(id);
    if (kind == "album") return std::make_unique<AlbumRequest>(id);
    auto playlist = std::make_unique<PlaylistRequest>();
    playlist->Params.Id = id;
    return playlist;
}

}  // namespace tunegrab::provider::netease
