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

// The pages users copy today: y.qq.com/n/ryqq/... and the mobile shares
// of i.y.qq.com, each kind making the request of the older page of the same
// kind.
constexpr std::array<kit::PageKind, 6> kTodaysPages = {{
    {"songDetail", "songmid", kit::Make<SongRequest>},
    {"singer", "singermid", kit::Make<ArtistRequest>},
    {"albumDetail", "albummid", kit::Make<AlbumRequest>},
    {"playlist", "id", kit::Make<PlaylistRequest>},
    {"playsong.html?songmid", "songmid", kit::Make<SongRequest>},
    {"taoge.html?id", "id", kit::Make<PlaylistRequest>},
}};

}  // namespace

Result<std::unique_ptr<MusicRequest>> parseQQ(std::string_view address) {
    const re2::StringPiece text(address.data(), address.size());
    static const RE2 ryqq(R"(/n/ryqq/(songDetail|singer|albumDetail|playlist)/(\w+))");
    static const RE2 playsong(R"(/v8/(playsong\.html\?songmid)=(\w+))");
    static const RE2 taoge(R"(/share/details/(taoge\.html\?id)=(\w+))");
    for (const RE2* form : {&ryqq, &playsong, &taoge}) {
        if (RE2::PartialMatch(text, *form))
            return kit::RecognisePage(address, "qq", *form, kTodaysPages);
    }
    static const RE2 pattern(R"(/(song|singer|album|playsquare|playlist)/(\w+)\.html)");
    return kit::RecognisePage(address, "qq", pattern, kPages);
}

}  // namespace tunegrab::provider::qq
