#include "provider/kuwo/parse.h"

#include <gtest/gtest.h>

#include "provider/kuwo/api.h"
#include "provider/kuwo/model.h"
#include "support/test_run.h"

namespace tunegrab::provider::kuwo {
namespace {

TEST(ParseKuwo, BuildsTheRequestOfThePage) {
    auto song = parseKuwo("https://www.kuwo.cn/play_detail/00123?x=/album_detail/9");
    ASSERT_TRUE(song.has_value());
    auto* as_song = dynamic_cast<SongRequest*>(song->get());
    ASSERT_NE(as_song, nullptr);
    EXPECT_EQ(as_song->Params.String(), "mid=00123");

    auto artist = parseKuwo("http://www.kuwo.cn/singer_detail/336");
    auto* as_artist = dynamic_cast<ArtistRequest*>(artist->get());
    ASSERT_NE(as_artist, nullptr);
    EXPECT_EQ(as_artist->artistId, "336");
    EXPECT_EQ(as_artist->Params.String(), "artistid=336");

    auto album = parseKuwo("www.kuwo.cn/album_detail/7");
    EXPECT_EQ(dynamic_cast<AlbumRequest*>(album->get())->Params.String(), "albumId=7");
    auto playlist = parseKuwo("http://www.kuwo.cn/playlist_detail/3?from=share");
    EXPECT_EQ(dynamic_cast<PlaylistRequest*>(playlist->get())->Params.String(), "pid=3");
    EXPECT_FALSE((*playlist)->RequireLogin(testing::TestRun().run));

    for (std::string address :
         {"http://www.kuwo.cn/", "http://www.kuwo.cn/play_detail/", "http://www.kuwo.cn/mvplay/1",
          "http://www.kuwo.cn/PLAY_DETAIL/1"}) {
        auto failed = parseKuwo(address);
        ASSERT_FALSE(failed.has_value()) << address;
        EXPECT_EQ(failed.error().Text(), "invalid kuwo music address");
    }
}

// The forms users copy today, next to the four of the web pages.
TEST(ParseKuwo, MobileAndSharedPlaylists) {
    for (const std::string address : {"https://m.kuwo.cn/h5app/playlist/3571543390?from=x",
                                      "http://kuwo.cn/share?pid=3571543390",
                                      "https://www.kuwo.cn/share?from=app&pid=3571543390"}) {
        auto playlist = parseKuwo(address);
        ASSERT_TRUE(playlist.has_value()) << address;
        auto* as_playlist = dynamic_cast<PlaylistRequest*>(playlist->get());
        ASSERT_NE(as_playlist, nullptr) << address;
        EXPECT_EQ(as_playlist->Params.String(), "pid=3571543390") << address;
    }
    EXPECT_FALSE(parseKuwo("http://kuwo.cn/share?id=3").has_value());
}

}  // namespace
}  // namespace tunegrab::provider::kuwo
