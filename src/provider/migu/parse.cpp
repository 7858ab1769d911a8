#include "provider/migu/parse.h"

#include <array>

#include "provider/kit/recognise.h"
#include "provider/migu/api.h"

namespace tunegrab::provider::migu {
namespace {

constexpr std::array<kit::PageKind, 4> kPages = {{
    {"song", "copyrightId", kit::Make<SongRequest>},
    {"artist", "singerId", kit::Make<ArtistRequest>},
    {"album", "resourceId", kit::Make<AlbumRequest>},
    {"playlist", "resourceId", kit::Make<PlaylistRequest>},
}};

}  // namespace

Result<std::unique_ptr<MusicRequest>> parseMigu(std::string_view address) {
    static const RE2 pattern(R"(/v3/music/(song|artist|album|playlist)/(\d+))");
    return kit::RecognisePage(address, "migu", pattern, kPages);
}

}  // namespace tunegrab::provider::migu
