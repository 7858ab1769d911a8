#include "provider/kit/prepare.h"

#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <atomic>
#include <chrono>
#include <filesystem>
#include <thread>

#include "support/capture_writer.h"
#include "support/paths.h"
#include "support/temp_dir.h"
#include "support/test_run.h"

namespace tunegrab::provider::kit {
namespace {

using ::testing::HasSubstr;
namespace fs = std::filesystem;

struct FakeSong {
    int id = 0;
};

// A song on disk already under its name is asked for no address; an empty
// file there is no track.
TEST(PrepareEach, OneTrackPerSongInOrderWithItsAddressOrItsReason) {
    testing::CapturedDefaultLog log;
    testing::TempDir downloads;
    testing::TestRun test;
    test.config.DownloadDir = downloads.path().string();
    fs::create_directories(downloads / "Album");
    testing::WriteText(downloads / "Album" / "3.mp3", "a track");
    testing::WriteText(downloads / "Album" / "5.mp3", "");
    std::vector<FakeSong> songs;
    for (int id = 1; id <= 40; ++id) songs.push_back({id});
    std::atomic<int> in_flight{0}, most_in_flight{0}, asked_for_3{0};

    const std::vector<Track> tracks = PrepareEach(
        test.run, songs, "Album",
        [](const FakeSong& song) {
            Track track;
            track.FileName = std::to_string(song.id) + ".mp3";
            track.Playable = true;
            return track;
        },
        [&](const FakeSong& song) -> Outcome<std::string> {
            const int now = ++in_flight;
            for (int seen = most_in_flight;
                 now > seen && !most_in_flight.compare_exchange_weak(seen, now);) {
            }
            std::this_thread::sleep_for(std::chrono::milliseconds(5));
            --in_flight;
            if (song.id == 3) ++asked_for_3;
            if (song.id % 10 == 0) {
                return std::unexpected(CallError{Failure::kRefused, Error("no address")});
            }
            if (song.id == 7) return std::unexpected(Unavailable("a placeholder"));
            return "http://media/" + std::to_string(song.id);
        },
        [](const FakeSong& song) { return "id" + std::to_string(song.id); });

    ASSERT_EQ(tracks.size(), 40u);
    EXPECT_LE(most_in_flight.load(), 16);
    EXPECT_EQ(asked_for_3.load(), 0);
    EXPECT_EQ(tracks[2].SavedAs, "Album/3.mp3");
    for (int id = 1; id <= 40; ++id) {
        const Track& track = tracks[id - 1];
        EXPECT_EQ(track.FileName, std::to_string(id) + ".mp3");
        EXPECT_EQ(track.SavePath, "Album");
        if (id == 3) continue;
        EXPECT_EQ(track.SavedAs, "");
        const bool found = id % 10 != 0 && id != 7;
        EXPECT_EQ(track.Playable, found) << id;
        EXPECT_EQ(track.DownloadURL, found ? "http://media/" + std::to_string(id) : "");
        EXPECT_EQ(track.UnavailableReason, id == 7 ? "a placeholder" : "") << id;
    }
    EXPECT_THAT(log.writer().All(),
                HasSubstr("[ERROR] Get song download url failed: id30: no address"));
    // A track the service does not offer carries its reason, without an
    // error line.
    EXPECT_THAT(log.writer().All(), ::testing::Not(HasSubstr("id7")));
}

// Where an address may give another type than the name says (lossless and
// above), or files are overwritten, the addresses are asked as before.
TEST(SavedBefore, BelowLosslessAndNotOverwritingOnly) {
    testing::TempDir downloads;
    testing::TestRun test;
    test.config.DownloadDir = downloads.path().string();
    fs::create_directories(downloads / "A");
    testing::WriteText(downloads / "A" / "x.mp3", "a track");
    const auto saved = [&] {
        Track track;
        track.FileName = "x.mp3";
        track.SavePath = "A";
        return SavedBefore(test.run, track) ? track.SavedAs : "";
    };
    EXPECT_EQ(saved(), "A/x.mp3");
    test.config.Quality = conf::Quality::kLossless;
    EXPECT_EQ(saved(), "");
    test.config.Quality = conf::Quality::kExhigh;
    test.config.DownloadOverwrite = true;
    EXPECT_EQ(saved(), "");
}

// Lengths and dates as the answers write them; anything else is not known.
TEST(TimesOf, LengthsAndYearsAsAnswersWriteThem) {
    for (const auto& [text, seconds] :
         std::vector<std::pair<std::string, int>>{{"00:04:01", 241},
                                                  {"04:01", 241},
                                                  {"215", 215},
                                                  {"1:00:00", 3600},
                                                  {"", 0},
                                                  {"4:", 0},
                                                  {":30", 0},
                                                  {"4m01s", 0},
                                                  {"-1:00", 0},
                                                  {"99999999:00", 0}}) {
        EXPECT_EQ(SecondsOf(text), seconds) << text;
    }
    for (const auto& [text, year] : std::vector<std::pair<std::string, int>>{
             {"2013-08-26", 2013}, {"2013", 2013}, {"13-08-26", 0}, {"", 0}, {"year", 0}}) {
        EXPECT_EQ(YearOf(std::string_view(text)), year) << text;
    }
    EXPECT_EQ(YearOf(std::int64_t{1377475200000}), 2013);  // 2013-08-26 in milliseconds
    EXPECT_EQ(YearOf(std::int64_t{0}), 0);
}

TEST(SavePathFrom, NamesThatLeaveNothingStayInTheDownloadDirectory) {
    EXPECT_EQ(SavePathFrom("Mix: 1/2"), "Mix 12");
    EXPECT_EQ(SavePathFrom(".."), ".");
    EXPECT_EQ(SavePathFrom(""), ".");
}

}  // namespace
}  // namespace tunegrab::provider::kit
