// The progress bar of serial downloads, and the standard error stream that
// it shares with log lines.
#pragma once

#include <chrono>
#include <condition_variable>
#include <cstdint>
#include <mutex>
#include <optional>
#include <string>
#include <string_view>
#include <system_error>
#include <thread>

#include "scribe/scribe.h"

namespace tunegrab::provider {

// Standard error as log lines and the bar use it: a log line first clears a
// bar drawn on the terminal, so that the two never share a line.
class Console final : public scribe::Writer {
public:
    static Console& StandardError();
    Console(int fd, bool terminal, int width) : fd_(fd), terminal_(terminal), width_(width) {}

    std::error_code Write(std::string_view line) override;

    bool IsTerminal() const { return terminal_; }
    // Columns of the terminal; 100 when they cannot be told.
    int Width() const { return width_; }

    // Draws the bar in place of the one drawn before.
    void DrawBar(std::string_view frame);
    // Draws the bar a last time and ends its line.
    void EndBar(std::string_view frame);

private:
    std::error_code WriteAll(std::string_view bytes);

    const int fd_;
    const bool terminal_;
    const int width_;
    std::mutex mu_;
    bool bar_shown_ = false;
};

// "512 B", "1.50 KiB", "3.25 MiB": units of 1024, two decimals from 1 KiB on.
std::string FormatBytes(std::int64_t bytes);
// "0s", "59s", "1m5s", "2h0m1s".
std::string FormatDuration(std::int64_t seconds);

struct BarState {
    std::int64_t current = 0;
    std::int64_t total = -1;     // -1: not announced
    std::optional<double> rate;  // bytes per second, once known
    std::int64_t elapsed_seconds = 0;
    bool finished = false;
};

// One frame: counters, bar, percent, speed and remaining (or, once finished,
// elapsed) time, the bar stretched so that the frame fills `width` columns.
std::string FormatFrame(const BarState& state, int width);

class ProgressBar {
public:
    using Clock = std::chrono::steady_clock;

    // A bar for a transfer of `total` bytes (-1 when not announced). On a
    // terminal it is redrawn five times a second; elsewhere it shows only its
    // last frame.
    ProgressBar(std::int64_t total, Console& console);
    ~ProgressBar();
    ProgressBar(const ProgressBar&) = delete;
    ProgressBar& operator=(const ProgressBar&) = delete;

    void Add(std::int64_t bytes);
    // Draws the finished bar and ends its line.
    void Finish();

private:
    BarState Snapshot(bool finished);
    void Redraw();
    void Stop();

    Console& console_;
    const Clock::time_point started_ = Clock::now();
    std::mutex mu_;
    std::condition_variable stop_requested_;
    bool stopping_ = false;
    bool ended_ = false;
    BarState state_;
    Clock::time_point rate_since_ = started_;
    std::int64_t rate_base_ = 0;
    std::thread redraw_;
};

}  // namespace tunegrab::provider
