#include "provider/qq/parse.h"

#include <array>

#include "provider/kit/recognise.h"

namespace tunegrab::provider::qq {
namespace {

// Playlists have two forms of page.
constexpr std::array<kit::PageForm, 5> kPages = {{
    {"song", PageKind::kSong},
    {"singer", PageKind::kArtist},
    {"album", PageKind::kAlbum},
    {"playsquare", PageKind::kPlaylist},
    {"playlist", PageKind::kPlaylist},
}};

// The pages users copy today: y.qq.com/n/ryqq/... and the mobile shares
// of i.y.qq.com, each kind making the request of the older page of the same
// kind.
constexpr std::array<kit::PageForm, 7> kTodaysPages = {{
    {"songDetail", PageKind::kSong},
    {"singer", PageKind::kArtist},
    {"albumDetail", PageKind::kAlbum},
    {"playlist", PageKind::kPlaylist},
    {"playsong.html?songmid", PageKind::kSong},
    {"taoge.html?id", PageKind::kPlaylist},
    {"playlist.html?id", PageKind::kPlaylist},
}};

}  // namespace

Result<Page> Recognise(std::string_view address) {
    const re2::StringPiece text(address.data(), address.size());
    // ryqq_v2 since 2026-06, and the i2 host's playlist page.
    static const RE2 ryqq(R"(/n/ryqq(?:_v2)?/(songDetail|singer|albumDetail|playlist)/(\w+))");
    static const RE2 playsong(R"(/v8/(playsong\.html\?songmid)=(\w+))");
    static const RE2 taoge(R"(/share/details/(taoge\.html\?id)=(\w+))");
    static const RE2 details(R"(/n3/other/pages/details/(playlist\.html\?id)=(\w+))");
    for (const RE2* form : {&ryqq, &playsong, &taoge, &details}) {
        if (RE2::PartialMatch(text, *form))
            return kit::RecognisePage(address, Service::QQ, *form, kTodaysPages);
    }
    static const RE2 pattern(R"(/(song|singer|album|playsquare|playlist)/(\w+)\.html)");
    return kit::RecognisePage(address, Service::QQ, pattern, kPages);
}

}  // namespace tunegrab::provider::qq
