#include "provider/netease/parse.h"

#include <gtest/gtest.h>

#include "support/page_print.h"

namespace tunegrab::provider::netease {
namespace {

// Anywhere in the address, with or without "#", the mobile page and a
// playlist of one's own; the id a number that fits.
TEST(RecogniseNetEase, FindsThePageAnywhere) {
    struct Case {
        std::string address;
        PageKind kind;
        std::string id;
    };
    for (const Case& c : std::vector<Case>{
             {"https://music.163.com/#/song?id=42&userid=1", PageKind::kSong, "42"},
             {"https://music.163.com/song?id=42", PageKind::kSong, "42"},
             {"https://y.music.163.com/m/song?id=43&uct2=x", PageKind::kSong, "43"},
             {"https://music.163.com/playlist?id=7", PageKind::kPlaylist, "7"},
             {"https://music.163.com/#/my/m/music/playlist?id=8", PageKind::kPlaylist, "8"},
             {"music.163.com/artist?id=5", PageKind::kArtist, "5"},
             {"music.163.com/#/album?id=9", PageKind::kAlbum, "9"},
         }) {
        auto page = Recognise(c.address);
        EXPECT_EQ(page, (Page{Service::NetEase, c.kind, c.id})) << c.address;
        if (page) {
            EXPECT_EQ(PageNumber(*page), std::stoll(c.id));
        }
    }
    for (std::string address : {"https://music.163.com/song?id=abc",
                                "https://music.163.com/mv?id=1", "https://music.163.com/"}) {
        EXPECT_EQ(Recognise(address).error().Text(), "invalid netease music address") << address;
    }
    EXPECT_EQ(Recognise("https://music.163.com/song?id=12345678901234567890").error().Text(),
              "strconv.ParseInt: parsing \"12345678901234567890\": value out of range");
}

}  // namespace
}  // namespace tunegrab::provider::netease
