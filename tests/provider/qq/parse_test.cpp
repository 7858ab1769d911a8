#include "provider/qq/parse.h"

#include <gtest/gtest.h>

#include "support/page_print.h"

namespace tunegrab::provider::qq {
namespace {

// The older pages (two of playlists) and the forms users copy today, each
// the page of the same kind as the older one.
TEST(RecogniseQQ, ThePageOfEachForm) {
    struct Case {
        std::string address;
        PageKind kind;
        std::string id;
    };
    for (const Case& c : std::vector<Case>{
             {"https://y.qq.com/n/yqq/song/abc123.html", PageKind::kSong, "abc123"},
             {"https://y.qq.com/n/yqq/singer/0025NhlN2yWrP4.html#stat", PageKind::kArtist,
              "0025NhlN2yWrP4"},
             {"https://y.qq.com/n/yqq/album/002fRO0N4FftzY.html", PageKind::kAlbum,
              "002fRO0N4FftzY"},
             {"https://y.qq.com/n/yqq/playlist/987.html", PageKind::kPlaylist, "987"},
             {"https://y.qq.com/n/yqq/playsquare/987.html", PageKind::kPlaylist, "987"},
             {"https://y.qq.com/n/ryqq/songDetail/0039MnYb0qxYhV", PageKind::kSong,
              "0039MnYb0qxYhV"},
             {"https://y.qq.com/n/ryqq/singer/0025NhlN2yWrP4", PageKind::kArtist, "0025NhlN2yWrP4"},
             {"https://y.qq.com/n/ryqq/albumDetail/002fRO0N4FftzY", PageKind::kAlbum,
              "002fRO0N4FftzY"},
             {"https://y.qq.com/n/ryqq/playlist/7256912512", PageKind::kPlaylist, "7256912512"},
             {"https://i.y.qq.com/v8/playsong.html?songmid=0039MnYb0qxYhV&type=0", PageKind::kSong,
              "0039MnYb0qxYhV"},
             {"https://i.y.qq.com/n2/m/share/details/taoge.html?id=7256912512&hosteuin=x",
              PageKind::kPlaylist, "7256912512"},
             {"https://y.qq.com/n/ryqq_v2/playlist/7256912512", PageKind::kPlaylist, "7256912512"},
             {"https://i2.y.qq.com/n3/other/pages/details/playlist.html?id=7256912512&ADTAG=x",
              PageKind::kPlaylist, "7256912512"},
         }) {
        EXPECT_EQ(Recognise(c.address), (Page{Service::QQ, c.kind, c.id})) << c.address;
    }
    for (std::string address :
         {"https://y.qq.com/n/yqq/song/abc123", "https://y.qq.com/n/yqq/mv/x.html",
          "https://y.qq.com/n/yqq/song/a-b.html"}) {
        EXPECT_EQ(Recognise(address).error().Text(), "invalid qq music address") << address;
    }
}

}  // namespace
}  // namespace tunegrab::provider::qq
