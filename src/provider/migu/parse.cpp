#include "provider/migu/parse.h"

#include <re2/re2.h>

#include <string>

#include "provider/migu/api.h"
#include "scribe/scribe.h"

namespace tunegrab::provider::migu {

Result<std::unique_ptr<MusicRequest>> parseMigu(std::string_view address) {
    scribe::Debug("Use migu music parser");
    static const RE2 pattern(R"(/v3/music/(song|artist|album|playlist)/(\d+))");
    std::string kind, id;
    if (!RE2::PartialMatch(re2::StringPiece(address.data(), address.size()), pattern, &kind, &id)) {
        return std::unexpected(Error("invalid migu music address"));
    }
    if (kind == "song") {
        auto song = std::make_unique<SongRequest>();
        song->Params.Set("copyrightId", id);
        return song;
    }
    if (kind == "artist") {
        auto artist = std::make_unique<ArtistRequest>(id);
        artist->Params.Set("singerId", id);
        return artist;
    }
    if (kind == "album") {
        auto album = std::make_unique<AlbumRequest>();
        album->Params.Set("resourceId", id);
        return album;
    }
    auto playlist = std::make_unique<PlaylistRequest>();
    playlist->Params.Set("resourceId", id);
    return playlist;
}

}  // namespace tunegrab::provider::migu
