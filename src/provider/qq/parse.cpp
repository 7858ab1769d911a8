#include "provider/qq/parse.h"

#include <array>

#include "provider/kit/recognise.h"
#include "provider/qq/api.h"

namespace tunegrab::provider::qq {
namespace {

// Playlists have two forms of page.
constexpr std::array<kit::PageKind, 5> kPages = {{
    {"song", "songmid", kit::Make<SongRequest>},
    {"singer", "singermid", kit::Make<ArtistRequest>},
    {"album", "albummid", kit::Make<AlbumRequest>},
    {"playsquare", "id", kit::Make<PlaylistRequest>},
    {"playlist", "id", kit::Make<PlaylistRequest>},
}};

}  // namespace

Result<std::unique_ptr<MusicRequest>> parseQQ(std::string_view address) {
    static const RE2 pattern(R"(/(song|singer|album|playsquare|playlist)/(\w+)\.html)");
    return kit::RecognisePage(address, "qq", pattern, kPages);
}

}  // namespace tunegrab::provider::qq
