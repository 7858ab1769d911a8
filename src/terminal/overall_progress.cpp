#include "terminal/overall_progress.h"

#include <fmt/format.h>

#include <vector>

#include "terminal/progress_bar.h"
#include "utils/start_thread.h"

namespace tunegrab::terminal {
namespace {

constexpr std::chrono::milliseconds kRedrawEvery{200};
// The speed is shown once the run has gone on this long.
constexpr std::chrono::milliseconds kRateAfter{400};

}  // namespace

std::string FormatOverall(const OverallState& state, int width) {
    // Rounds down, so 2 of 3 gives 66; a total of zero counts as done instead of dividing by zero.
    const std::size_t percent = state.total > 0 ? state.settled * 100 / state.total : 100;
    std::vector<std::string> parts = {
        fmt::format("{}/{} tracks ({}%)", state.settled, state.total, percent),
        FormatBytes(state.bytes)};
    parts.push_back(state.rate ? FormatBytes(static_cast<std::int64_t>(*state.rate)) + " p/s"
                               : "? p/s");
    // By the tracks settled so far.
    const auto remaining = [&]() -> std::string {
        if (state.settled >= state.total) return "0s";
        if (state.settled == 0) return "?";
        // With 3 of 10 settled after 18 seconds, a track takes 6 and the 7 left give 42s.
        const double per_track =
            static_cast<double>(state.elapsed_seconds) / static_cast<double>(state.settled);
        return FormatDuration(static_cast<std::int64_t>(
            per_track * static_cast<double>(state.total - state.settled)));
    }();
    parts.push_back("ETA " + remaining);

    std::string line;
    for (const std::string& part : parts) {
        const std::string longer = line.empty() ? part : line + " " + part;
        // Stops at the first part that does not fit, even if a later, shorter one would.
        if (static_cast<int>(longer.size()) > width) break;
        line = longer;
    }
    if (line.empty()) line = parts.front().substr(0, static_cast<std::size_t>(std::max(width, 0)));
    return line;
}

OverallProgress::OverallProgress(Console& console, std::size_t total_tracks) : console_(console) {
    state_.total = total_tracks;
    // Without a thread to redraw it (the process at its limit), the line
    // shows its last count when the run ends.
    if (console_.IsTerminal() && total_tracks > 0) {
        if (auto thread = utils::StartThread([this] { Redraw(); })) redraw_ = std::move(*thread);
    }
}

OverallProgress::~OverallProgress() { Stop(); }

void OverallProgress::Advance(const fetch::Track&, std::int64_t bytes) {
    // Relaxed order is enough: the sum publishes no other data.
    bytes_.fetch_add(bytes, std::memory_order_relaxed);
}

void OverallProgress::Settled(const fetch::Track&) {
    bool all = false;
    {
        std::lock_guard lock(mu_);
        all = ++state_.settled >= state_.total;
    }
    // Outside the lock, since Stop takes the same mutex and the redrawing thread needs it to
    // finish.
    if (all) Stop();
}

OverallState OverallProgress::Snapshot() {
    std::lock_guard lock(mu_);
    OverallState state = state_;
    state.bytes = bytes_.load(std::memory_order_relaxed);
    const auto running = Clock::now() - started_;
    state.elapsed_seconds = std::chrono::duration_cast<std::chrono::seconds>(running).count();
    if (running >= kRateAfter) {
        state.rate =
            static_cast<double>(state.bytes) / std::chrono::duration<double>(running).count();
    }
    return state;
}

void OverallProgress::Redraw() {
    for (;;) {
        {
            std::unique_lock lock(mu_);
            // A stop request ends the wait at once. The block releases the lock before Snapshot
            // takes it again.
            if (changed_.wait_for(lock, kRedrawEvery, [&] { return stopping_; })) break;
        }
        console_.DrawBar(FormatOverall(Snapshot(), console_.Width()));
    }
    // Cleared by the drawing thread itself, so none of its frames can follow.
    console_.ClearBar();
}

void OverallProgress::Stop() {
    {
        std::lock_guard lock(mu_);
        // Set under the mutex, so that the waiting thread cannot miss the notice between its check
        // and its sleep.
        stopping_ = true;
    }
    changed_.notify_all();
    // Settled is called from the tasks' threads, never from the redrawing one.
    if (redraw_.joinable()) redraw_.join();
}

}  // namespace tunegrab::terminal
