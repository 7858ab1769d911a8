/*
 * Checks the line that sums up a whole run: its text at several widths, then its drawing through a
 * Console whose output is a pipe. The drawing test reads back the raw bytes, escape sequences
 * included, so it pins down what a terminal would receive.
 */
#include "terminal/overall_progress.h"

#include <fcntl.h>
#include <gmock/gmock.h>
#include <gtest/gtest.h>
#include <unistd.h>

#include <thread>

#include "provider/provider.h"

namespace tunegrab::terminal {
namespace {

TEST(OverallProgress, LinesShowTracksBytesSpeedAndTimeLeftWithinTheWidth) {
    // 3 of 10 tracks in 30 seconds is 10 seconds a track, so the 7 left give an ETA of 70 seconds,
    // 1m10s.
    const OverallState state{3, 10, 12 << 20, 1.5 * (1 << 20), 30};
    EXPECT_EQ(FormatOverall(state, 80), "3/10 tracks (30%) 12.00 MiB 1.50 MiB p/s ETA 1m10s");
    // The text up to the speed is exactly 40 characters, so it still fits while the ETA is dropped
    // whole.
    EXPECT_EQ(FormatOverall(state, 40), "3/10 tracks (30%) 12.00 MiB 1.50 MiB p/s");
    EXPECT_EQ(FormatOverall(state, 18), "3/10 tracks (30%)");
    // When not even the track count fits, it is cut at the width.
    EXPECT_EQ(FormatOverall(state, 5), "3/10 ");
    EXPECT_EQ(FormatOverall({0, 4, 0, std::nullopt, 0}, 80), "0/4 tracks (0%) 0 B ? p/s ETA ?");
}

// Drawn in place on a terminal while tracks run, and taken away once the
// last one settled, before the report.
TEST(OverallProgress, IsRedrawnInPlaceAndTakenAwayAtTheEnd) {
    int ends[2];
    ASSERT_EQ(::pipe2(ends, O_NONBLOCK), 0);
    Console console(ends[1], true, 60);
    provider::Track track;
    {
        OverallProgress overall(console, 2);
        overall.Advance(track, 2048);
        // Leaves time for a frame to be drawn between the Advance and the first Settled.
        std::this_thread::sleep_for(std::chrono::milliseconds(500));
        overall.Settled(track);
        overall.Settled(track);
    }
    ::close(ends[1]);
    std::string shown;
    char buffer[4096];
    for (ssize_t got; (got = ::read(ends[0], buffer, sizeof buffer)) > 0;) {
        shown.append(buffer, static_cast<std::size_t>(got));
    }
    ::close(ends[0]);
    EXPECT_THAT(shown, ::testing::StartsWith("\r0/2 tracks (0%) 2.00 KiB "));
    EXPECT_THAT(shown, ::testing::EndsWith("\x1b[K\r\x1b[2K"));

    // Off a terminal nothing is drawn at all.
    ASSERT_EQ(::pipe2(ends, O_NONBLOCK), 0);
    Console plain(ends[1], false, 60);
    {
        OverallProgress overall(plain, 1);
        std::this_thread::sleep_for(std::chrono::milliseconds(300));
        overall.Settled(track);
    }
    // The write end is still open, so an empty non-blocking pipe gives -1; closing it first would
    // give 0.
    EXPECT_EQ(::read(ends[0], buffer, sizeof buffer), -1);
    ::close(ends[0]);
    ::close(ends[1]);
}

}  // namespace
}  // namespace tunegrab::terminal
