#include "provider/kugou/parse.h"

#include <gtest/gtest.h>

#include "provider/kugou/chain.h"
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
             {"https://m.kugou.com/share/?chain=Ab3&id=Ab3", PageKind::kPlaylist, "Ab3",
              IdForm::kChain},
             {"https://m.kugou.com/share/Ab3.html", PageKind::kPlaylist, "Ab3", IdForm::kChain},
             {"https://m.kugou.com/zlist.html?listid=7&uid=9&page=1&x=<b>", PageKind::kPlaylist,
              "listid=7&uid=9", IdForm::kListQuery},
             {"kugou:12345678", PageKind::kPlaylist, "12345678", IdForm::kCode},
             {" kugou:42\n", PageKind::kPlaylist, "42", IdForm::kCode},
         }) {
        EXPECT_EQ(Recognise(c.address), (Page{Service::Kugou, c.kind, c.id, c.form})) << c.address;
    }
    for (std::string address :
         {"https://www.kugou.com/", "https://www.kugou.com/mv/1.html",
          "https://www.kugou.com/song/#hash=", "https://m.kugou.com/songlist/gcid_/",
          "https://m.kugou.com/weixin/?action=single&hash=", "https://m.kugou.com/share/song.html",
          "https://m.kugou.com/zlist.html?<x>", "kugou:", "kugou:12a", "see kugou:12"}) {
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
            // The targets of 2026: a share chain, a zlist page, or the list
            // named in the page's script.
            {"https://m.kugou.com/share/?chain=Ab3&id=Ab3", "",
             Page{Service::Kugou, PageKind::kPlaylist, "Ab3", IdForm::kChain}},
            {"https://m.kugou.com/share/Ab3.html", "",
             Page{Service::Kugou, PageKind::kPlaylist, "Ab3", IdForm::kChain}},
            {"https://m.kugou.com/share/zlist.html?listid=2&pagesize=30", "",
             Page{Service::Kugou, PageKind::kPlaylist, "listid=2", IdForm::kListQuery}},
            {"",
             R"(<script>var g = {"global_collection_id":"collection_3_9_8_0","hash":"AB"}</script>)",
             Page{Service::Kugou, PageKind::kPlaylist, "collection_3_9_8_0",
                  IdForm::kCollectionId}},
            {"", R"({"encode_gic": "gcid_3zUc5Ef"})",
             Page{Service::Kugou, PageKind::kPlaylist, "3zUc5Ef", IdForm::kShareCode}},
            {"", R"({"encode_src_gid":"gcid_7Qx"})",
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

// A zlist page's query keeps its plain pairs but the page's size and
// number; anything that could change the call's address is left out.
TEST(KugouZlist, TheQueryKeepsItsPlainPairs) {
    for (const auto& [query, kept] : std::vector<std::pair<std::string, std::string>>{
             {"listid=7&uid=9", "listid=7&uid=9"},
             {"listid=7&pagesize=30&page=1&type=0", "listid=7&type=0"},
             {"listid=%E4%B8%AD&x=a.b-c_d", "listid=%E4%B8%AD&x=a.b-c_d"},
             {"cover=http://x/y&a=1&b=<c>&=2&flag&d=e f", "a=1"},
             {"", ""},
         }) {
        EXPECT_EQ(ListQueryOf(query), kept) << query;
    }
}

// A chain's page names its songs in a script array, read as JSON to its
// end whatever the names hold.
TEST(KugouChainPage, NamesItsSongsInItsScript) {
    auto songs = SongsOfChainPage(
        R"(<script>var dataFromSmarty = [{"hash":"A1","filename":"X - [Live]"},null,)"
        R"({"hash":"A2"}], other = [3];</script>)");
    ASSERT_TRUE(songs) << songs.error().Text();
    ASSERT_EQ(songs->size(), 2u);
    EXPECT_EQ((*songs)[0].FileName, "X - [Live]");
    EXPECT_EQ((*songs)[1].Hash, "A2");
    for (std::string page :
         {"<html></html>", "var dataFromSmarty = {}", "var dataFromSmarty = [{"}) {
        EXPECT_FALSE(SongsOfChainPage(page)) << page;
    }
}

}  // namespace
}  // namespace tunegrab::provider::kugou
