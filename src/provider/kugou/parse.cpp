#include "provider/kugou/parse.h"

#include <re2/re2.h>

#include <string>

#include "provider/kugou/api.h"
#include "scribe/scribe.h"

namespace tunegrab::provider::kugou {

Result<std::unique_ptr<MusicRequest>> parseKugou(std::string_view address) {
    scribe::Debug("Use kugou music parser");
    static const RE2 pattern(
        R"(/(song|singer|yy/album/single|yy/special/single)/(#hash=(\w+)|(\d+).html))");
    std::string kind, either, hash, digits;
    if (!RE2::PartialMatch(re2::StringPiece(address.data(), address.size()), pattern, &kind,
                           &either, &hash, &digits)) {
        return std::unexpected(Error("invalid kugou music address"));
    }
    if (kind == "song") {
        auto song = std::make_unique<SongRequest>();
        song->Params.Set("hash", hash);
        return song;
    }
    if (kind == "singer") {
        auto artist = std::make_unique<ArtistRequest>(digits);
        artist->Params.Set("singerid", digits);
        return artist;
    }
    if (kind == "yy/album/single") {
        auto album = std::make_unique<AlbumRequest>(digits);
        album->Params.Set("albumid", digits);
        return album;
    }
    auto playlist = std::make_unique<PlaylistRequest>(digits);
    playlist->Params.Set("specialid", digits);
    return playlist;
}

}  // namespace tunegrab::provider::kugou
