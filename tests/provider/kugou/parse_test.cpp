#include "provider/kugou/parse.h"

#include <gtest/gtest.h>

#include "provider/kugou/api.h"
#include "provider/kugou/model.h"

namespace tunegrab::provider::kugou {
namespace {

TEST(ParseKugou, HashAndDigitForms) {
    struct Case {
        std::string address;
        std::string params;
        std::string id;
    };
    for (const Case& c : std::vector<Case>{
             {"https://www.kugou.com/song/#hash=ABC123&album_id=1", "hash=ABC123", ""},
             {"https://www.kugou.com/song/123.html", "hash=", ""},
             {"https://www.kugou.com/singer/352.html", "singerid=352", "352"},
             {"https://www.kugou.com/singer/#hash=ABC", "singerid=", ""},
             {"https://www.kugou.com/yy/album/single/99.html", "albumid=99", "99"},
             {"https://www.kugou.com/yy/special/single/546_html", "specialid=546", "546"},
         }) {
        auto request = parseKugou(c.address);
        ASSERT_TRUE(request.has_value()) << c.address;
        std::string params, id;
        if (auto* song = dynamic_cast<SongRequest*>(request->get())) params = song->Params.String();
        if (auto* artist = dynamic_cast<ArtistRequest*>(request->get())) {
            params = artist->Params.String(), id = artist->SingerId;
        }
        if (auto* album = dynamic_cast<AlbumRequest*>(request->get())) {
            params = album->Params.String(), id = album->AlbumId;
        }
        if (auto* list = dynamic_cast<PlaylistRequest*>(request->get())) {
            params = list->Params.String(), id = list->SpecialId;
        }
        EXPECT_EQ(params, c.params) << c.address;
        EXPECT_EQ(id, c.id) << c.address;
    }
    for (std::string address : {"https://www.kugou.com/", "https://www.kugou.com/mv/1.html",
                                "https://www.kugou.com/song/#hash="}) {
        EXPECT_EQ(parseKugou(address).error().Text(), "invalid kugou music address") << address;
    }
}

}  // namespace
}  // namespace tunegrab::provider::kugou
