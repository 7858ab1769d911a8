#include "provider/migu/parse.h"

#include <gtest/gtest.h>

#include "provider/migu/api.h"
#include "provider/migu/model.h"

namespace tunegrab::provider::migu {
namespace {

TEST(ParseMigu, FourKindsOfPage) {
    struct Case {
        std::string address;
        std::string params;
    };
    for (const Case& c : std::vector<Case>{
             {"https://music.migu.cn/v3/music/song/0600?x=/v3/music/album/1", "copyrightId=0600"},
             {"https://music.migu.cn/v3/music/artist/112", "singerId=112"},
             {"https://music.migu.cn/v3/music/album/1135", "resourceId=1135"},
             {"https://music.migu.cn/v3/music/playlist/179", "resourceId=179"},
             // Today's pages.
             {"https://music.migu.cn/v5/#/playlist?playlistId=228&playlistType=ordinary",
              "resourceId=228"},
             {"https://music.migu.cn/v5/#/playlist?id=229", "resourceId=229"},
             {"https://music.migu.cn/v5/#/playListDetail?listId=230", "resourceId=230"},
             {"https://music.migu.cn/v5/#/song/1004665871", "songId=1004665871"},
             {"https://music.migu.cn/v5/#/songDetail?cId=600913000009337537",
              "contentId=600913000009337537"},
             {"https://music.migu.cn/v5/#/album?albumId=1142829638", "resourceId=1142829638"},
             {"https://music.migu.cn/v5/#/albumDetail?albumId=11", "resourceId=11"},
             {"https://music.migu.cn/v5/#/singerDetail?id=112", "singerId=112"},
             {"https://h5.nf.migu.cn/app/v4/p/share/playlist/index.html?id=231&channel=0",
              "resourceId=231"},
             {"https://h5.nf.migu.cn/app/v4/p/share/singer/index.html?id=112", "singerId=112"},
         }) {
        auto request = parseMigu(c.address);
        ASSERT_TRUE(request.has_value()) << c.address;
        std::string params;
        if (auto* song = dynamic_cast<SongRequest*>(request->get())) params = song->Params.String();
        if (auto* artist = dynamic_cast<ArtistRequest*>(request->get())) {
            params = artist->Params.String();
            EXPECT_EQ(artist->SingerId, "112");
        }
        if (auto* album = dynamic_cast<AlbumRequest*>(request->get()))
            params = album->Params.String();
        if (auto* list = dynamic_cast<PlaylistRequest*>(request->get()))
            params = list->Params.String();
        EXPECT_EQ(params, c.params) << c.address;
    }
    for (std::string address :
         {"https://music.migu.cn/v3/music/mv/1", "https://music.migu.cn/",
          "https://music.migu.cn/v5/#/playlist?playlistId=", "https://music.migu.cn/v5/#/song/x",
          "https://h5.nf.migu.cn/app/v4/p/share/mv/index.html?id=1"}) {
        EXPECT_EQ(parseMigu(address).error().Text(), "invalid migu music address") << address;
    }
    EXPECT_TRUE(parseMiguShortLink("https://c.migu.cn/Ab3"));
    EXPECT_TRUE(parseMiguShortLink("c.migu.cn/Ab3?ch=1"));
    EXPECT_FALSE(parseMiguShortLink("https://c.migu.cn/"));
}

}  // namespace
}  // namespace tunegrab::provider::migu
