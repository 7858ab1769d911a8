#include "provider/netease/parse.h"

#include <gtest/gtest.h>

#include "provider/netease/api.h"
#include "provider/netease/model.h"

namespace tunegrab::provider::netease {
namespace {

TEST(ParseNetEase, FindsThePageAnywhere) {
    auto song = parseNetEase("https://music.163.com/#/song?id=42&userid=1");
    ASSERT_TRUE(song.has_value());
    auto* as_song = dynamic_cast<SongRequest*>(song->get());
    ASSERT_NE(as_song, nullptr);
    EXPECT_EQ(as_song->Params.C, R"([{"id":42}])");

    auto playlist = parseNetEase("https://music.163.com/playlist?id=7");
    auto* as_playlist = dynamic_cast<PlaylistRequest*>(playlist->get());
    ASSERT_NE(as_playlist, nullptr);
    EXPECT_EQ(as_playlist->Params.Id, 7);
    auto artist_page = parseNetEase("music.163.com/artist?id=5");
    auto* artist = dynamic_cast<ArtistRequest*>(artist_page->get());
    ASSERT_NE(artist, nullptr);
    EXPECT_EQ(artist->Id, 5);
    auto album_page = parseNetEase("music.163.com/#/album?id=9");
    auto* album = dynamic_cast<AlbumRequest*>(album_page->get());
    ASSERT_NE(album, nullptr);
    EXPECT_EQ(album->Id, 9);

    for (std::string address : {"https://music.163.com/song?id=abc",
                                "https://music.163.com/mv?id=1", "https://music.163.com/"}) {
        EXPECT_EQ(parseNetEase(address).error().Text(), "invalid netease music address") << address;
    }
    EXPECT_EQ(parseNetEase("https://music.163.com/song?id=12345678901234567890").error().Text(),
              "strconv.ParseInt: parsing \"12345678901234567890\": value out of range");
}

// The forms users copy today: the page without "#", the mobile page, and a
// playlist of one's own.
TEST(ParseNetEase, TodaysPageForms) {
    auto song = parseNetEase("https://music.163.com/song?id=42");
    ASSERT_NE(dynamic_cast<SongRequest*>(song->get()), nullptr);
    auto mobile = parseNetEase("https://y.music.163.com/m/song?id=43&uct2=x");
    auto* as_song = dynamic_cast<SongRequest*>(mobile->get());
    ASSERT_NE(as_song, nullptr);
    EXPECT_EQ(as_song->Params.C, R"([{"id":43}])");
    auto mine = parseNetEase("https://music.163.com/#/my/m/music/playlist?id=8");
    auto* as_playlist = dynamic_cast<PlaylistRequest*>(mine->get());
    ASSERT_NE(as_playlist, nullptr);
    EXPECT_EQ(as_playlist->Params.Id, 8);
}

}  // namespace
}  // namespace tunegrab::provider::netease
