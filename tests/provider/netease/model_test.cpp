#include "provider/netease/model.h"

#include <gtest/gtest.h>

#include "provider/netease/api.h"

namespace tunegrab::provider::netease {
namespace {

TEST(NeteaseRequests, ParameterTexts) {
    EXPECT_EQ(NewSongRequest({1, 2}).Params.C, R"([{"id":1},{"id":2}])");
    const SongURLRequest urls = NewSongURLRequest({1, 2});
    EXPECT_EQ(urls.Params.Ids, "[1,2]");
    EXPECT_EQ(urls.Params.Br, 128000);
    EXPECT_EQ(NewSongURLRequest({}).Params.Ids, "[]");
}

TEST(NeteaseResolve, JoinsTrimmedArtists) {
    Song song;
    song.Name = " Song ";
    song.Artist = {Artist{1, "A "}, std::nullopt, Artist{2, " B"}};
    EXPECT_EQ(resolve(song).FileName, "A B - Song.mp3");
    Song lonely;
    lonely.Name = "X";
    EXPECT_EQ(resolve(lonely).FileName, "- X.mp3");
    Song odd;
    odd.Name = "a/b:c";
    odd.Artist = {Artist{1, "Z"}};
    EXPECT_EQ(resolve(odd).FileName, "Z - abc.mp3");
    EXPECT_EQ(resolve(odd).Provider, Service::NetEase);
}

}  // namespace
}  // namespace tunegrab::provider::netease
