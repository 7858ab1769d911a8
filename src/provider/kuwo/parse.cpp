#include "provider/kuwo/parse.h"

#include <re2/re2.h>

#include <string>

#include "provider/kuwo/api.h"
#include "scribe/scribe.h"

namespace tunegrab::provider::kuwo {

Result<std::unique_ptr<MusicRequest>> parseKuwo(std::string_view address) {
    scribe::Debug("Use kuwo music parser");
    static const RE2 pattern(R"(/(play_detail|singer_detail|album_detail|playlist_detail)/(\d+))");
    std::string kind, id;
    if (!RE2::PartialMatch(re2::StringPiece(address.data(), address.size()), pattern, &kind, &id)) {
        return std::unexpected(Error("invalid kuwo music address"));
    }
    if (kind == "play_detail") {
        auto song = std::make_unique<SongRequest>();
        song->Params.Set("mid", id);
        return song;
    }
    if (kind == "singer_detail") {
        auto artist = std::make_unique<ArtistRequest>(id);
        artist->Params.Set("artistid", id);
        return artist;
    }
    if (kind == "album_detail") {
        auto album = std::make_unique<AlbumRequest>();
        album->Params.Set("albumId", id);
        return album;
    }
    auto playlist = std::make_unique<PlaylistRequest>();
    playlist->Params.Set("pid", id);
    return playlist;
}

}  // namespace tunegrab::provider::kuwo
