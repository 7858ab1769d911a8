#include <gtest/gtest.h>

#include "provider/qq/api.h"
#include "provider/qq/model.h"
#include "provider/qq/parse.h"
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

TEST(QQStem, FromTheMediaFileName) {
    struct Case {
        std::string file_name;
        std::string stem;
    };
    for (const Case& c : std::vector<Case>{{"C400abc123.m4a", "abc123"},
                                           {"", "MID"},
                                           {"C400", "MID"},
                                           {"C400abc", "abc"},
                                           {"M800xyz.tar.mp3", "xyz.tar"},
                                           {"ab.m4a", "MID"},
                                           {"C400.m4a", ""},
                                           {"C400ab.c/d", "ab.c/d"}}) {
        EXPECT_EQ(Stem({c.file_name, "MID", "k"}), c.stem) << c.file_name;
    }
}

TEST(QQKeyRequest, JsonTextByteForByte) {
    const SongURLRequest request = NewSongURLRequest(kGuid, {"m1", "m2"});
    EXPECT_EQ(request.Params.Get("data"),
              R"({"req0":{"method":"CgiGetVkey","module":"vkey.GetVkeyServer","param":{"guid":)"
              R"("7332953645","loginflag":1,"platform":"20","songmid":["m1","m2"],"uin":"0"}}})");
}

TEST(QQResolve, SingersThenTitle) {
    Song song;
    song.Title = " Title ";
    song.Singer = {Singer{1, "a", " One "}, Singer{2, "b", "Two"}};
    const MP3 track = resolve(song);
    EXPECT_EQ(track.FileName, "One Two - Title.mp3");
    EXPECT_EQ(track.Provider, Service::QQ);
    Song alone;
    alone.Title = "Solo";
    EXPECT_EQ(resolve(alone).FileName, "- Solo.mp3");
}

}  // namespace
}  // namespace tunegrab::provider::qq
