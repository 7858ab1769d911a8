#include "provider/kuwo/model.h"

#include <gtest/gtest.h>

#include <filesystem>

#include "support/paths.h"
#include "support/temp_dir.h"
#include "utils/json_record.h"

namespace tunegrab::provider::kuwo {
namespace {

TEST(KuwoResolve, NamesTheFileAfterArtistAndTitle) {
    struct Case {
        std::string artist, name, file;
    };
    for (const Case& c : std::vector<Case>{{"Jay", "Qing Hua Ci", "Jay - Qing Hua Ci.mp3"},
                                           {" Jay ", "A/B: C?", "Jay  - AB C.mp3"},
                                           {"周杰伦", "晴天", "周杰伦 - 晴天.mp3"}}) {
        Song song;
        song.RId = 1;
        song.Name = c.name;
        song.Artist = c.artist;
        const Track track = TrackOf(song);
        EXPECT_EQ(track.FileName, c.file);
        EXPECT_TRUE(track.Playable);
        EXPECT_EQ(track.Provider, Service::Kuwo);
    }
}

// The mobile call's answers as they come: "type" as a string (2023) or a
// number (2025), and the failures' own texts.
TEST(KuwoMobileAnswer, DecodesTheRealShapes) {
    for (const std::string type : {R"("0")", "0"}) {
        MobileURLResponse answer;
        ASSERT_TRUE(
            utils::DecodeJson(R"({"code":200,"locationid":"1","data":{"bitrate":320,)"
                              R"("user":"","sig":"5785895266028528399","type":)" +
                                  type + R"(,"format":"mp3","rid":844355,"url":"http://x/a.mp3"}})",
                              answer)
                .has_value());
        ASSERT_TRUE(answer.Data.has_value());
        EXPECT_EQ(answer.Data->Rid, 844355);
        EXPECT_EQ(answer.Data->Bitrate, 320);
        EXPECT_EQ(answer.Data->Format, "mp3");
    }
    MobileStatus missing;
    ASSERT_TRUE(utils::DecodeJson(testing::ReadText(testing::SamplesDir() /
                                                    "kuwo/mobi_with_sign_404_music_not_found.json"),
                                  missing)
                    .has_value());
    EXPECT_EQ(missing.Text(), "404: music not found");
    MobileStatus region;
    region.Code = 407;
    EXPECT_EQ(region.Text(), "407: not available in this region");
}

// "total" comes as a number in some answers and as text in others.
TEST(KuwoCatalogueAnswer, CountsDecodeFromNumbersAndText) {
    struct Case {
        std::string total;
        bool decodes;
        std::int64_t value;
    };
    for (const Case& c : std::vector<Case>{{"250", true, 250},
                                           {R"("250")", true, 250},
                                           {R"("25x")", false, 0},
                                           {"2.5", false, 0}}) {
        AlbumResponse answer;
        const bool decoded =
            utils::DecodeJson(R"({"code":200,"data":{"total":)" + c.total + "}}", answer)
                .has_value();
        EXPECT_EQ(decoded, c.decodes) << c.total;
        if (c.decodes) {
            EXPECT_EQ(answer.Data.Total.Value, c.value) << c.total;
        }
    }
}

}  // namespace
}  // namespace tunegrab::provider::kuwo
