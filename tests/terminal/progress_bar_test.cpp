/*
 * Checks the progress bar of a single track: the units, the layout of a frame at a given width,
 * and how a Console mixes the bar with log lines. The frame tests compare plain strings, while the
 * Console test reads the escape sequences back from a pipe.
 */
#include "terminal/progress_bar.h"

#include <gmock/gmock.h>
#include <gtest/gtest.h>
#include <unistd.h>

namespace tunegrab::terminal {
namespace {

TEST(ProgressBar, UnitsAndDurations) {
    EXPECT_EQ(FormatBytes(0), "0 B");
    EXPECT_EQ(FormatBytes(1023), "1023 B");
    EXPECT_EQ(FormatBytes(1536), "1.50 KiB");
    EXPECT_EQ(FormatBytes(3 << 20), "3.00 MiB");
    // 5 << 30 does not fit a 32-bit int, hence the wider type before the shift.
    EXPECT_EQ(FormatBytes(std::int64_t{5} << 30), "5.00 GiB");
    EXPECT_EQ(FormatDuration(0), "0s");
    EXPECT_EQ(FormatDuration(65), "1m5s");
    // 7201 seconds are 2 hours and 1 second; the zero minutes between them are still printed.
    EXPECT_EQ(FormatDuration(7201), "2h0m1s");
}

TEST(ProgressBar, FramesFillTheWidth) {
    // 1 MiB of 2 MiB at 512 KiB a second leaves 1 MiB, so the ETA is 2 seconds.
    BarState half{1 << 20, 2 << 20, 1 << 19, 3, false};
    const std::string frame = FormatFrame(half, 80);
    EXPECT_EQ(frame.size(), 80u);
    EXPECT_THAT(frame, ::testing::StartsWith("1.00 MiB / 2.00 MiB ["));
    EXPECT_THAT(frame, ::testing::EndsWith("] 50.00% 512.00 KiB p/s ETA 2s"));
    EXPECT_THAT(frame, ::testing::HasSubstr("==>__"));

    // A total of -1 means the size is unknown: the frame shows only the bytes received, an empty
    // bar and question marks.
    BarState unknown{2048, -1, std::nullopt, 0, false};
    EXPECT_THAT(FormatFrame(unknown, 60),
                ::testing::MatchesRegex("2.00 KiB \\[_+\\] \\?% \\? p/s ETA \\?"));

    BarState done{4096, 4096, 4096, 65, true};
    // Once finished, the time it took, no estimate.
    EXPECT_THAT(FormatFrame(done, 100), ::testing::EndsWith("] 100.00% 4.00 KiB p/s in 1m5s"));
}

// A frame wider than the terminal wraps, and each redraw then adds a line.
TEST(ProgressBar, NarrowFramesDropElementsAndNeverExceedTheWidth) {
    const BarState done{4096, 4096, 4096, 65, true};
    struct Case {
        int width;
        std::string frame;
    };
    // Everything but the bar takes 48 characters, and the bar adds a space and two brackets. At 51
    // no cell would be left, so the bar goes; 52 leaves one cell and 55 four. Below 48 the time
    // goes, below 40 the speed, below 27 the percentage, and at 10 the byte counts themselves are
    // cut.
    for (const Case& c : std::vector<Case>{
             {55, "4.00 KiB / 4.00 KiB [====] 100.00% 4.00 KiB p/s in 1m5s"},
             {52, "4.00 KiB / 4.00 KiB [=] 100.00% 4.00 KiB p/s in 1m5s"},
             {51, "4.00 KiB / 4.00 KiB 100.00% 4.00 KiB p/s in 1m5s"},
             {48, "4.00 KiB / 4.00 KiB 100.00% 4.00 KiB p/s in 1m5s"},
             {47, "4.00 KiB / 4.00 KiB 100.00% 4.00 KiB p/s"},
             {39, "4.00 KiB / 4.00 KiB 100.00%"},
             {26, "4.00 KiB / 4.00 KiB"},
             {10, "4.00 KiB /"},
         }) {
        EXPECT_EQ(FormatFrame(done, c.width), c.frame) << c.width;
    }
    const BarState going{1 << 20, 2 << 20, 1 << 19, 3, false};
    for (int width = 1; width <= 120; ++width) {
        EXPECT_LE(FormatFrame(going, width).size(), static_cast<std::size_t>(width)) << width;
    }
}

TEST(Console, LogLinesClearTheBarFirst) {
    int ends[2];
    ASSERT_EQ(::pipe(ends), 0);
    Console console(ends[1], true, 40);
    console.Write("first\n");
    console.DrawBar("frame");
    console.Write("log\n");
    console.EndBar("last");
    ::close(ends[1]);
    char buffer[256];
    const ssize_t got = ::read(ends[0], buffer, sizeof buffer);
    ::close(ends[0]);
    // The first line has no bar to clear, so nothing precedes it. "log" comes after a return and
    // an erase of the whole line, and EndBar finishes its frame with a newline.
    EXPECT_EQ(std::string(buffer, static_cast<std::size_t>(got)),
              "first\n\rframe\x1b[K\r\x1b[2Klog\n\rlast\x1b[K\n");
}

}  // namespace
}  // namespace tunegrab::terminal
