#include "provider/kugou/parse.h"

#include <gtest/gtest.h>

#include "provider/kugou/share.h"
#include "support/page_print.h"

namespace tunegrab::provider::kugou {
namespace {

// The web pages by hash or digits, and the shares of today: a share code
// names a shared playlist, a hash in the query a song, a short link's path
// the link.
TEST(RecogniseKugou, ThePageOfEachForm) {
    struct Case {
        std::string address;
        PageKind kind;
        std::string id;
        IdForm form = IdForm::kOwn;
    };
    for (const Case& c : std::vector<Case>{
             {"https://www.kugou.com/song/#hash=ABC123&album_id=1", PageKind::kSong, "ABC123"},
             {"https://www.kugou.com/song/123.html", PageKind::kSong, ""},
             {"https://www.kugou.com/singer/352.html", PageKind::kArtist, "352"},
             {"https://www.kugou.com/singer/#hash=ABC", PageKind::kArtist, ""},
             {"https://www.kugou.com/yy/album/single/99.html", PageKind::kAlbum, "99"},
             {"https://www.kugou.com/yy/special/single/546_html", PageKind::kPlaylist, "546"},
             {"https://m.kugou.com/songlist/gcid_3zUc5Ef/?src_cid=3", PageKind::kPlaylist,
              "3zUc5Ef", IdForm::kShareCode},
             {"https://www.kugou.com/songlist/gcid_3zUc5Ef/", PageKind::kPlaylist, "3zUc5Ef",
              IdForm::kShareCode},
             {"https://m.kugou.com/weixin/?action=single&hash=AB12&album_id=1", PageKind::kSong,
              "AB12"},
             {"https://activity.kugou.com/share/v-1/index.html?hash=AB12", PageKind::kSong, "AB12"},
         }) {
        EXPECT_EQ(Recognise(c.address), (Page{Service::Kugou, c.kind, c.id, c.form})) << c.address;
    }
    for (std::string address :
         {"https://www.kugou.com/", "https://www.kugou.com/mv/1.html",
          "https://www.kugou.com/song/#hash=", "https://m.kugou.com/songlist/gcid_/",
          "https://m.kugou.com/weixin/?action=single&hash="}) {
        EXPECT_EQ(Recognise(address).error().Text(), "invalid kugou music address") << address;
    }
    for (const auto& [address, path] : std::vector<std::pair<std::string, std::string>>{
             {"https://t1.kugou.com/3zUc5Ef", "/3zUc5Ef"},
             {"t1.kugou.com/3zUc5Ef/", "/3zUc5Ef"},
             {"https://t1.kugou.com/song.html?id=7Kq&x=1", "/song.html?id=7Kq"},
         }) {
        EXPECT_EQ(RecogniseShortLink(address), (Page{Service::Kugou, PageKind::kShortLink, path}))
            << address;
    }
    EXPECT_FALSE(RecogniseShortLink("https://t1.kugou.com/song.html?id="));
}

// Where a short link leads: a song by its hash, a playlist by share code or
// collection id, a song page by the hash it names.
TEST(KugouShortLink, TargetsByLocationOrPage) {
    struct Case {
        std::string location;
        std::string page;
        Result<Page> target;
    };
    const auto failed = [](std::string text) -> Result<Page> {
        return std::unexpected(Error(std::move(text)));
    };
    for (
        const Case& c : std::vector<Case>{
            {"https://m.kugou.com/weixin/?action=single&hash=AB12", "",
             Page{Service::Kugou, PageKind::kSong, "AB12"}},
            {"https://m.kugou.com/songlist/gcid_3zUc5Ef/?src_cid=3", "",
             Page{Service::Kugou, PageKind::kPlaylist, "3zUc5Ef", IdForm::kShareCode}},
            {"https://m.kugou.com/share/?global_collection_id=collection_3_1_2_0", "",
             Page{Service::Kugou, PageKind::kPlaylist, "collection_3_1_2_0",
                  IdForm::kCollectionId}},
            {"", R"(<script>var data = [{"hash" : "C0FFEE", "x":1}]</script>)",
             Page{Service::Kugou, PageKind::kSong, "C0FFEE"}},
            // The pages of 2026 name the list in their script.
            {"https://m.kugou.com/share/zlist.html?listid=2",
             R"(<script>var g = {"global_collection_id":"collection_3_9_8_0","hash":"AB"}</script>)",
             Page{Service::Kugou, PageKind::kPlaylist, "collection_3_9_8_0",
                  IdForm::kCollectionId}},
            {"https://m.kugou.com/share/Ab3.html", R"({"encode_gic": "gcid_3zUc5Ef"})",
             Page{Service::Kugou, PageKind::kPlaylist, "3zUc5Ef", IdForm::kShareCode}},
            {"https://m.kugou.com/share/Ab4.html", R"({"encode_src_gid":"gcid_7Qx"})",
             Page{Service::Kugou, PageKind::kPlaylist, "7Qx", IdForm::kShareCode}},
            {"https://www.kugou.com/about.html", "",
             failed("the short link leads to https://www.kugou.com/about.html, which is no "
                    "Kugou song or playlist")},
            {"", "<html>nothing</html>", failed("the short link's page names no Kugou song")},
        }) {
        auto target = TargetOf(c.location, c.page);
        ASSERT_EQ(target.has_value(), c.target.has_value()) << c.location << c.page;
        if (target) {
            EXPECT_EQ(*target, *c.target) << c.location << c.page;
        } else {
            EXPECT_EQ(target.error().Text(), c.target.error().Text());
        }
    }
}

}  // namespace
}  // namespace tunegrab::provider::kugou
