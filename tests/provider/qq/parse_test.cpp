#include "provider/qq/parse.h"

#include <gtest/gtest.h>

#include "provider/qq/api.h"
#include "provider/qq/model.h"
#include "support/test_run.h"

namespace tunegrab::provider::qq {
namespace {

TEST(ParseQQ, FiveKindsOfPage) {
    struct Case {
        std::string address;
        std::string params;
    };
    for (const Case& c : std::vector<Case>{
             {"https://y.qq.com/n/yqq/song/abc123.html", "songmid=abc123"},
             {"https://y.qq.com/n/yqq/singer/0025NhlN2yWrP4.html#stat", "singermid=0025NhlN2yWrP4"},
             {"https://y.qq.com/n/yqq/album/002fRO0N4FftzY.html", "albummid=002fRO0N4FftzY"},
             {"https://y.qq.com/n/yqq/playlist/987.html", "id=987"},
             {"https://y.qq.com/n/yqq/playsquare/987.html", "id=987"},
         }) {
        auto request = parseQQ(c.address);
        ASSERT_TRUE(request.has_value()) << c.address;
        std::string params;
        if (auto* song = dynamic_cast<SongRequest*>(request->get())) params = song->Params.String();
        if (auto* artist = dynamic_cast<ArtistRequest*>(request->get()))
            params = artist->Params.String();
        if (auto* album = dynamic_cast<AlbumRequest*>(request->get()))
            params = album->Params.String();
        if (auto* list = dynamic_cast<PlaylistRequest*>(request->get()))
            params = list->Params.String();
        EXPECT_EQ(params, c.params) << c.address;
        EXPECT_FALSE((*request)->RequireLogin(testing::TestRun().run));
    }
    for (std::string address :
         {"https://y.qq.com/n/yqq/song/abc123", "https://y.qq.com/n/yqq/mv/x.html",
          "https://y.qq.com/n/yqq/song/a-b.html"}) {
        EXPECT_EQ(parseQQ(address).error().Text(), "invalid qq music address") << address;
    }
}

// The forms users copy today, each making the request of the older page of
// the same kind.
TEST(ParseQQ, TodaysPageForms) {
    struct Case {
        std::string address;
        std::string params;
    };
    for (const Case& c : std::vector<Case>{
             {"https://y.qq.com/n/ryqq/songDetail/0039MnYb0qxYhV", "songmid=0039MnYb0qxYhV"},
             {"https://y.qq.com/n/ryqq/singer/0025NhlN2yWrP4", "singermid=0025NhlN2yWrP4"},
             {"https://y.qq.com/n/ryqq/albumDetail/002fRO0N4FftzY", "albummid=002fRO0N4FftzY"},
             {"https://y.qq.com/n/ryqq/playlist/7256912512", "id=7256912512"},
             {"https://i.y.qq.com/v8/playsong.html?songmid=0039MnYb0qxYhV&type=0",
              "songmid=0039MnYb0qxYhV"},
             {"https://i.y.qq.com/n2/m/share/details/taoge.html?id=7256912512&hosteuin=x",
              "id=7256912512"},
         }) {
        auto request = parseQQ(c.address);
        ASSERT_TRUE(request.has_value()) << c.address;
        std::string params;
        if (auto* song = dynamic_cast<SongRequest*>(request->get())) params = song->Params.String();
        if (auto* artist = dynamic_cast<ArtistRequest*>(request->get())) {
            params = artist->Params.String();
        }
        if (auto* album = dynamic_cast<AlbumRequest*>(request->get()))
            params = album->Params.String();
        if (auto* playlist = dynamic_cast<PlaylistRequest*>(request->get())) {
            params = playlist->Params.String();
        }
        EXPECT_EQ(params, c.params) << c.address;
    }
}

}  // namespace
}  // namespace tunegrab::provider::qq
