// The progress bar of serial downloads, and the observer that draws one for
// each track.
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

#include "fetch/progress.h"
#include "terminal/console.h"

namespace tunegrab::terminal {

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

// One frame: counters, bar, percent, speed and remaining time ("ETA 5s"),
// or once finished the time it took ("in 8s"), the bar stretched so that the frame fills `width`
// columns. Where they do not all fit, the bar gives way first, then the time, then the speed, then
// the percentage: a frame is never wider than `width`.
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

// The observer of serial downloads: a bar for the track in progress, on the
// console. One track at a time.
class BarProgress final : public fetch::ProgressObserver {
public:
    explicit BarProgress(Console& console) : console_(console) {}

    void Begin(const fetch::Track& track, std::int64_t total) override;
    void Advance(const fetch::Track& track, std::int64_t bytes) override;
    void End(const fetch::Track& track, bool complete) override;

private:
    Console& console_;
    std::optional<ProgressBar> bar_;
};

}  // namespace tunegrab::terminal
