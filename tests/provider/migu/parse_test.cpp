#include "provider/migu/parse.h"

#include <gtest/gtest.h>

#include "support/page_print.h"

namespace tunegrab::provider::migu {
namespace {

// The older pages and today's: a song of today's pages is named by its song
// id or its content id, every other page by its own.
TEST(RecogniseMigu, ThePageOfEachForm) {
    struct Case {
        std::string address;
        PageKind kind;
        std::string id;
        IdForm form = IdForm::kOwn;
    };
    for (const Case& c : std::vector<Case>{
             {"https://music.migu.cn/v3/music/song/0600?x=/v3/music/album/1", PageKind::kSong,
              "0600"},
             {"https://music.migu.cn/v3/music/artist/112", PageKind::kArtist, "112"},
             {"https://music.migu.cn/v3/music/album/1135", PageKind::kAlbum, "1135"},
             {"https://music.migu.cn/v3/music/playlist/179", PageKind::kPlaylist, "179"},
             {"https://music.migu.cn/v5/#/playlist?playlistId=228&playlistType=ordinary",
              PageKind::kPlaylist, "228"},
             {"https://music.migu.cn/v5/#/playlist?id=229", PageKind::kPlaylist, "229"},
             {"https://music.migu.cn/v5/#/playListDetail?listId=230", PageKind::kPlaylist, "230"},
             {"https://music.migu.cn/v5/#/song/1004665871", PageKind::kSong, "1004665871",
              IdForm::kSongId},
             {"https://music.migu.cn/v5/#/songDetail?cId=600913000009337537", PageKind::kSong,
              "600913000009337537", IdForm::kContentId},
             {"https://music.migu.cn/v5/#/album?albumId=1142829638", PageKind::kAlbum,
              "1142829638"},
             {"https://music.migu.cn/v5/#/albumDetail?albumId=11", PageKind::kAlbum, "11"},
             {"https://music.migu.cn/v5/#/singerDetail?id=112", PageKind::kArtist, "112"},
             {"https://h5.nf.migu.cn/app/v4/p/share/playlist/index.html?id=231&channel=0",
              PageKind::kPlaylist, "231"},
             {"https://h5.nf.migu.cn/app/v4/p/share/singer/index.html?id=112", PageKind::kArtist,
              "112"},
         }) {
        EXPECT_EQ(Recognise(c.address), (Page{Service::Migu, c.kind, c.id, c.form})) << c.address;
    }
    for (std::string address :
         {"https://music.migu.cn/v3/music/mv/1", "https://music.migu.cn/",
          "https://music.migu.cn/v5/#/playlist?playlistId=", "https://music.migu.cn/v5/#/song/x",
          "https://h5.nf.migu.cn/app/v4/p/share/mv/index.html?id=1"}) {
        EXPECT_EQ(Recognise(address).error().Text(), "invalid migu music address") << address;
    }
    EXPECT_EQ(RecogniseShortLink("https://c.migu.cn/Ab3"),
              (Page{Service::Migu, PageKind::kShortLink, "/Ab3"}));
    EXPECT_EQ(RecogniseShortLink("c.migu.cn/Ab3?ch=1"),
              (Page{Service::Migu, PageKind::kShortLink, "/Ab3"}));
    EXPECT_FALSE(RecogniseShortLink("https://c.migu.cn/"));
}

}  // namespace
}  // namespace tunegrab::provider::migu
