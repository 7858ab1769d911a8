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
    for (std::string address : {"https://music.migu.cn/v3/music/mv/1", "https://music.migu.cn/"}) {
        EXPECT_EQ(parseMigu(address).error().Text(), "invalid migu music address");
    }
}

}  // namespace
}  // namespace tunegrab::provider::migu
