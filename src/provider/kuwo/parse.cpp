#include "provider/kuwo/parse.h"

#include <array>

#include "provider/kit/recognise.h"
#include "provider/kuwo/api.h"

namespace tunegrab::provider::kuwo {
namespace {

constexpr std::array<kit::PageKind, 5> kPages = {{
    {"play_detail", "mid", kit::Make<SongRequest>},
    {"singer_detail", "artistid", kit::Make<ArtistRequest>},
    {"album_detail", "albumId", kit::Make<AlbumRequest>},
    {"playlist_detail", "pid", kit::Make<PlaylistRequest>},
    {"h5app/playlist", "pid", kit::Make<PlaylistRequest>},  // the mobile page
}};

// A shared playlist: "kuwo.cn/share?pid=N".
constexpr std::array<kit::PageKind, 1> kShares = {{
    {"share", "pid", kit::Make<PlaylistRequest>},
}};

}  // namespace

Result<std::unique_ptr<MusicRequest>> parseKuwo(std::string_view address) {
    static const RE2 share(R"(/(share)\?(?:[^#]*&)?pid=(\d+))");
    if (RE2::PartialMatch(re2::StringPiece(address.data(), address.size()), share)) {
        return kit::RecognisePage(address, "kuwo", share, kShares);
    }
    static const RE2 pattern(
        R"(/(play_detail|singer_detail|album_detail|playlist_detail|h5app/playlist)/(\d+))");
    return kit::RecognisePage(address, "kuwo", pattern, kPages);
}

}  // namespace tunegrab::provider::kuwo
