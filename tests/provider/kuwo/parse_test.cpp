#include "provider/kuwo/parse.h"

#include <gtest/gtest.h>

#include "support/page_print.h"

namespace tunegrab::provider::kuwo {
namespace {

// The four pages of the web site and the forms users copy today (the
// mobile page, a shared playlist); the id keeps its digits as they came.
TEST(RecogniseKuwo, ThePageOfEachForm) {
    struct Case {
        std::string address;
        PageKind kind;
        std::string id;
    };
    for (const Case& c : std::vector<Case>{
             {"https://www.kuwo.cn/play_detail/00123?x=/album_detail/9", PageKind::kSong, "00123"},
             {"http://www.kuwo.cn/singer_detail/336", PageKind::kArtist, "336"},
             {"www.kuwo.cn/album_detail/7", PageKind::kAlbum, "7"},
             {"http://www.kuwo.cn/playlist_detail/3?from=share", PageKind::kPlaylist, "3"},
             {"https://m.kuwo.cn/h5app/playlist/3571543390?from=x", PageKind::kPlaylist,
              "3571543390"},
             {"http://kuwo.cn/share?pid=3571543390", PageKind::kPlaylist, "3571543390"},
             {"https://www.kuwo.cn/share?from=app&pid=3571543390", PageKind::kPlaylist,
              "3571543390"},
         }) {
        EXPECT_EQ(Recognise(c.address), (Page{Service::Kuwo, c.kind, c.id})) << c.address;
    }
    for (std::string address :
         {"http://www.kuwo.cn/", "http://www.kuwo.cn/play_detail/", "http://www.kuwo.cn/mvplay/1",
          "http://www.kuwo.cn/PLAY_DETAIL/1", "http://kuwo.cn/share?id=3"}) {
        auto failed = Recognise(address);
        ASSERT_FALSE(failed.has_value()) << address;
        EXPECT_EQ(failed.error().Text(), "invalid kuwo music address");
    }
}

}  // namespace
}  // namespace tunegrab::provider::kuwo
