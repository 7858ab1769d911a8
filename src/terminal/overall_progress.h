// The one line of a concurrent run on a terminal: tracks done of the total,
// bytes so far, speed and the time left, redrawn in place below the log
// lines. Off a terminal it draws nothing.
#pragma once

#include <atomic>
#include <chrono>
#include <condition_variable>
#include <cstdint>
#include <mutex>
#include <optional>
#include <string>
#include <thread>

#include "fetch/progress.h"
#include "terminal/console.h"

namespace tunegrab::terminal {

struct OverallState {
    std::size_t settled = 0;
    std::size_t total = 0;
    std::int64_t bytes = 0;
    std::optional<double> rate;  // bytes per second, once known
    std::int64_t elapsed_seconds = 0;
};

// "3/10 tracks (30%) 12.50 MiB 1.20 MiB p/s ETA 41s", elements giving way from the
// end where the width is short; never wider than `width`. The time left goes
// by the tracks settled so far.
std::string FormatOverall(const OverallState& state, int width);

class OverallProgress final : public fetch::ProgressObserver {
public:
    using Clock = std::chrono::steady_clock;

    OverallProgress(Console& console, std::size_t total_tracks);
    ~OverallProgress() override;
    OverallProgress(const OverallProgress&) = delete;
    OverallProgress& operator=(const OverallProgress&) = delete;

    void Begin(const fetch::Track&, std::int64_t) override {}
    void Advance(const fetch::Track& track, std::int64_t bytes) override;
    void End(const fetch::Track&, bool) override {}
    // Once every track has settled the line is taken away, before the run's
    // report.
    void Settled(const fetch::Track& track) override;

private:
    OverallState Snapshot();
    void Redraw();
    void Stop();

    Console& console_;
    const Clock::time_point started_ = Clock::now();
    std::mutex mu_;
    std::condition_variable changed_;
    bool stopping_ = false;
    OverallState state_;  // but its bytes
    // Added to by every transfer thread at every chunk: a lock here would
    // have them wait for each other.
    std::atomic<std::int64_t> bytes_{0};
    std::thread redraw_;
};

}  // namespace tunegrab::terminal
