#include "provider/qq/model.h"

#include <gtest/gtest.h>

#include "provider/qq/api.h"

namespace tunegrab::provider::qq {
namespace {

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
