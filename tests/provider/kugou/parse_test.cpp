#include "provider/kugou/parse.h"

#include <gtest/gtest.h>

#include "provider/kugou/api.h"
#include "provider/kugou/model.h"
#include "provider/kit/short_link.h"
#include "provider/kugou/share.h"

namespace tunegrab::provider::kugou {
namespace {

TEST(ParseKugou, HashAndDigitForms) {
    struct Case {
        std::string address;
        std::string params;
        std::string id;
    };
    for (const Case& c : std::vector<Case>{
             {"https://www.kugou.com/song/#hash=ABC123&album_id=1", "hash=ABC123", ""},
             {"https://www.kugou.com/song/123.html", "hash=", ""},
             {"https://www.kugou.com/singer/352.html", "singerid=352", "352"},
             {"https://www.kugou.com/singer/#hash=ABC", "singerid=", ""},
             {"https://www.kugou.com/yy/album/single/99.html", "albumid=99", "99"},
             {"https://www.kugou.com/yy/special/single/546_html", "specialid=546", "546"},
         }) {
        auto request = parseKugou(c.address);
        ASSERT_TRUE(request.has_value()) << c.address;
        std::string params, id;
        if (auto* song = dynamic_cast<SongRequest*>(request->get())) params = song->Params.String();
        if (auto* artist = dynamic_cast<ArtistRequest*>(request->get())) {
            params = artist->Params.String(), id = artist->SingerId;
        }
        if (auto* album = dynamic_cast<AlbumRequest*>(request->get())) {
            params = album->Params.String(), id = album->AlbumId;
        }
        if (auto* list = dynamic_cast<PlaylistRequest*>(request->get())) {
            params = list->Params.String(), id = list->SpecialId;
        }
        EXPECT_EQ(params, c.params) << c.address;
        EXPECT_EQ(id, c.id) << c.address;
    }
    for (std::string address :
         {"https://www.kugou.com/", "https://www.kugou.com/mv/1.html",
          "https://www.kugou.com/song/#hash=", "https://m.kugou.com/songlist/gcid_/",
          "https://m.kugou.com/weixin/?action=single&hash="}) {
        EXPECT_EQ(parseKugou(address).error().Text(), "invalid kugou music address") << address;
    }
}

// The shares of today: a share code makes a shared playlist, a hash in the
// query a song, and a short link's path its request.
TEST(ParseKugou, TodaysShares) {
    for (std::string address : {"https://m.kugou.com/songlist/gcid_3zUc5Ef/?src_cid=3",
                                "https://www.kugou.com/songlist/gcid_3zUc5Ef/"}) {
        auto request = parseKugou(address);
        ASSERT_TRUE(request) << address;
        EXPECT_NE(dynamic_cast<SharedPlaylistRequest*>(request->get()), nullptr) << address;
    }
    for (std::string address : {"https://m.kugou.com/weixin/?action=single&hash=AB12&album_id=1",
                                "https://activity.kugou.com/share/v-1/index.html?hash=AB12"}) {
        auto request = parseKugou(address);
        ASSERT_TRUE(request) << address;
        auto* song = dynamic_cast<SongRequest*>(request->get());
        ASSERT_NE(song, nullptr) << address;
        EXPECT_EQ(song->Params.String(), "hash=AB12") << address;
    }
    for (std::string address : {"https://t1.kugou.com/3zUc5Ef", "t1.kugou.com/3zUc5Ef/",
                                "https://t1.kugou.com/song.html?id=7Kq&x=1"}) {
        auto request = parseKugouShortLink(address);
        ASSERT_TRUE(request) << address;
        EXPECT_NE(dynamic_cast<kit::ShortLinkRequest*>(request->get()), nullptr) << address;
    }
    EXPECT_FALSE(parseKugouShortLink("https://t1.kugou.com/song.html?id="));
}

// Where a short link leads: a song by its hash, a playlist by share code or
// collection id, a song page by the hash it names.
TEST(KugouShortLink, TargetsByLocationOrPage) {
    struct Case {
        std::string location;
        std::string page;
        std::string kind;  // "song", "playlist" or the error
    };
    for (const Case& c : std::vector<Case>{
             {"https://m.kugou.com/weixin/?action=single&hash=AB12", "", "song"},
             {"https://m.kugou.com/songlist/gcid_3zUc5Ef/?src_cid=3", "", "playlist"},
             {"https://m.kugou.com/share/?global_collection_id=collection_3_1_2_0", "", "playlist"},
             {"", R"(<script>var data = [{"hash" : "C0FFEE", "x":1}]</script>)", "song"},
             {"https://www.kugou.com/about.html", "",
              "the short link leads to https://www.kugou.com/about.html, which is no Kugou song "
              "or playlist"},
             {"", "<html>nothing</html>", "the short link's page names no Kugou song"},
         }) {
        auto target = TargetOf(c.location, c.page);
        std::string kind = target ? "" : target.error().Text();
        if (target && dynamic_cast<SongRequest*>(target->get())) kind = "song";
        if (target && dynamic_cast<SharedPlaylistRequest*>(target->get())) kind = "playlist";
        EXPECT_EQ(kind, c.kind) << c.location << c.page;
    }
}

}  // namespace
}  // namespace tunegrab::provider::kugou
