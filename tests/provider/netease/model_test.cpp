#include "provider/netease/model.h"

#include <gtest/gtest.h>

#include <filesystem>
#include <limits>

#include "provider/netease/api.h"
#include "support/paths.h"
#include "support/temp_dir.h"

namespace tunegrab::provider::netease {
namespace {

TEST(NeteaseResolve, JoinsTrimmedArtists) {
    Song song;
    song.Name = " Song ";
    song.Artist = {Artist{1, "A "}, std::nullopt, Artist{2, " B"}};
    EXPECT_EQ(TrackOf(song).FileName, "A B - Song.mp3");
    Song lonely;
    lonely.Name = "X";
    EXPECT_EQ(TrackOf(lonely).FileName, "- X.mp3");
    Song odd;
    odd.Name = "a/b:c";
    odd.Artist = {Artist{1, "Z"}};
    EXPECT_EQ(TrackOf(odd).FileName, "Z - abc.mp3");
    EXPECT_EQ(TrackOf(odd).Provider, Service::NetEase);
}

// The real address answers of today: a trial clip answers code 200 like the
// song, so only its freeTrialInfo (or a length far short of the song's)
// tells it apart; a purchased song of a paid fee comes whole.
TEST(NeteaseSongURL, TrialClipsAreToldApartFromWholeSongs) {
    struct Case {
        std::string sample;
        std::int64_t song_duration;
        bool preview;
    };
    for (const Case& c : std::vector<Case>{
             {"song_url_v1_trial_weapi_probe_2026.json", 0, true},
             {"song_url_v1_purchased_full_weapi_probe_2026.json", 0, false},
             {"song_url_full_standard_2021.json", 216000, false},
             {"song_url_v1_vip_anonymous_weapi_probe_2026.json", 216000, false},  // no address
         }) {
        SongURLResponse answer;
        ASSERT_TRUE(utils::DecodeJson(
                        testing::ReadText(testing::SamplesDir() / "netease" / c.sample), answer)
                        .has_value())
            << c.sample;
        ASSERT_FALSE(answer.Data.empty());
        ASSERT_TRUE(answer.Data[0].has_value());
        EXPECT_EQ(answer.Data[0]->OnlyAPreview(c.song_duration), c.preview) << c.sample;
    }
    SongURL short_one;
    short_one.Time = 30'000;
    EXPECT_TRUE(short_one.OnlyAPreview(240'000));
    EXPECT_FALSE(short_one.OnlyAPreview(50'000));
    EXPECT_FALSE(short_one.OnlyAPreview(0));  // no duration known: nothing to compare
    // Lengths no recording has are taken as the longest one can have, and
    // no arithmetic on them overflows.
    short_one.Time = std::int64_t{1} << 62;
    EXPECT_FALSE(short_one.OnlyAPreview(std::int64_t{1} << 62));
    short_one.Time = 1'000;
    EXPECT_TRUE(short_one.OnlyAPreview(std::numeric_limits<std::int64_t>::max()));
}

}  // namespace
}  // namespace tunegrab::provider::netease
