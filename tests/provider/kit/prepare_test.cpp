#include "provider/kit/prepare.h"

#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <atomic>
#include <chrono>
#include <thread>

#include "support/capture_writer.h"

namespace tunegrab::provider::kit {
namespace {

using ::testing::HasSubstr;

struct FakeSong {
    int id = 0;
};

TEST(PrepareEach, OneTrackPerSongInOrderWithItsAddressOrItsReason) {
    testing::CapturedDefaultLog log;
    std::vector<FakeSong> songs;
    for (int id = 1; id <= 40; ++id) songs.push_back({id});
    std::atomic<int> in_flight{0}, most_in_flight{0};

    const std::vector<MP3> tracks = PrepareEach(
        songs, "Album",
        [](const FakeSong& song) {
            MP3 track;
            track.FileName = std::to_string(song.id) + ".mp3";
            track.Playable = true;
            return track;
        },
        [&](const FakeSong& song) -> Result<std::string> {
            const int now = ++in_flight;
            for (int seen = most_in_flight;
                 now > seen && !most_in_flight.compare_exchange_weak(seen, now);) {
            }
            std::this_thread::sleep_for(std::chrono::milliseconds(5));
            --in_flight;
            if (song.id % 10 == 0) return std::unexpected(Error("no address"));
            return "http://media/" + std::to_string(song.id);
        },
        [](const FakeSong& song) { return "id" + std::to_string(song.id); });

    ASSERT_EQ(tracks.size(), 40u);
    EXPECT_LE(most_in_flight.load(), 16);
    for (int id = 1; id <= 40; ++id) {
        const MP3& track = tracks[id - 1];
        EXPECT_EQ(track.FileName, std::to_string(id) + ".mp3");
        EXPECT_EQ(track.SavePath, "Album");
        EXPECT_EQ(track.Playable, id % 10 != 0) << id;
        EXPECT_EQ(track.DownloadURL, id % 10 ? "http://media/" + std::to_string(id) : "");
    }
    EXPECT_THAT(log.writer().All(),
                HasSubstr("[ERROR] Get song download url failed: id30: no address"));
}

TEST(SavePathFrom, NamesThatLeaveNothingStayInTheDownloadDirectory) {
    EXPECT_EQ(SavePathFrom("Mix: 1/2"), "Mix 12");
    EXPECT_EQ(SavePathFrom(".."), ".");
    EXPECT_EQ(SavePathFrom(""), ".");
}

}  // namespace
}  // namespace tunegrab::provider::kit
