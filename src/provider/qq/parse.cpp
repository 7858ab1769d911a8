#include "provider/qq/parse.h"

#include <re2/re2.h>

#include <string>

#include "provider/qq/api.h"
#include "scribe/scribe.h"

namespace tunegrab::provider::qq {

Result<std::unique_ptr<MusicRequest>> parseQQ(std::string_view address) {
    scribe::Debug("Use qq music parser");
    static const RE2 pattern(R"(/(song|singer|album|playsquare|playlist)/(\w+)\.html)");
    std::string kind, id;
    if (!RE2::PartialMatch(re2::StringPiece(address.data(), address.size()), pattern, &kind, &id)) {
        return std::unexpected(Error("invalid qq music address"));
    }
    if (kind == "song") {
        auto song = std::make_unique<SongRequest>();
        song->Params.Set("songmid", id);
        return song;
    }
    if (kind == "singer") {
        auto artist = std::make_unique<ArtistRequest>();
        artist->Params.Set("singermid", id);
        return artist;
    }
    if (kind == "album") {
        auto album = std::make_unique<AlbumRequest>();
        album->Params.Set("albummid", id);
        return album;
    }
    auto playlist = std::make_unique<PlaylistRequest>();
    playlist->Params.Set("id", id);
    return playlist;
}

}  // namespace tunegrab::provider::qq
