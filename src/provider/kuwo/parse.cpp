#include "provider/kuwo/parse.h"

#include <array>

#include "provider/kit/recognise.h"

namespace tunegrab::provider::kuwo {
namespace {

constexpr std::array<kit::PageForm, 5> kPages = {{
    {"play_detail", PageKind::kSong},
    {"singer_detail", PageKind::kArtist},
    {"album_detail", PageKind::kAlbum},
    {"playlist_detail", PageKind::kPlaylist},
    {"h5app/playlist", PageKind::kPlaylist},  // the mobile page
}};

// A shared playlist: "kuwo.cn/share?pid=N".
constexpr std::array<kit::PageForm, 1> kShares = {{
    {"share", PageKind::kPlaylist},
}};

}  // namespace

Result<Page> Recognise(std::string_view address) {
    static const RE2 share(R"(/(share)\?(?:[^#]*&)?pid=(\d+))");
    if (RE2::PartialMatch(re2::StringPiece(address.data(), address.size()), share)) {
        return kit::RecognisePage(address, Service::Kuwo, share, kShares);
    }
    static const RE2 pattern(
        R"(/(play_detail|singer_detail|album_detail|playlist_detail|h5app/playlist)/(\d+))");
    return kit::RecognisePage(address, Service::Kuwo, pattern, kPages);
}

}  // namespace tunegrab::provider::kuwo
