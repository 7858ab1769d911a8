#include "terminal/progress_bar.h"

#include <fmt/format.h>

#include <algorithm>
#include <vector>

#include "utils/start_thread.h"

namespace tunegrab::terminal {
namespace {

constexpr std::chrono::milliseconds kRedrawEvery{200};
// A rate is shown once a transfer has run this long; it then covers about
// the last few seconds, so that it follows changes in speed.
constexpr std::chrono::milliseconds kRateAfter{400};
// Measured from a mark that Add moves forward, not as a sliding window.
constexpr std::chrono::seconds kRateWindow{3};

}  // namespace

// 1536 bytes are divided once to 1.5 and shown as "1.50 KiB".
std::string FormatBytes(std::int64_t bytes) {
    if (bytes < 1024) return fmt::format("{} B", bytes);
    static constexpr const char* kUnits[] = {"KiB", "MiB", "GiB", "TiB"};
    double value = static_cast<double>(bytes) / 1024.0;
    std::size_t unit = 0;
    // The second condition stops at the last unit, so larger amounts stay in TiB.
    while (value >= 1024.0 && unit + 1 < std::size(kUnits)) {
        value /= 1024.0;
        ++unit;
    }
    return fmt::format("{:.2f} {}", value, kUnits[unit]);
}

std::string FormatDuration(std::int64_t seconds) {
    if (seconds < 60) return fmt::format("{}s", seconds);
    if (seconds < 3600) return fmt::format("{}m{}s", seconds / 60, seconds % 60);
    // 7201 seconds give 2 hours, 120 % 60 = 0 minutes and 1 second.
    return fmt::format("{}h{}m{}s", seconds / 3600, seconds / 60 % 60, seconds % 60);
}

std::string FormatFrame(const BarState& state, int width) {
    // An announced size of zero counts as known only once finished, and then shows 100%; a
    // negative total stays unknown.
    const bool known = state.total > 0 || (state.total == 0 && state.finished);
    const std::string counters = state.total >= 0
                                     ? FormatBytes(state.current) + " / " + FormatBytes(state.total)
                                     : FormatBytes(state.current);
    // Capped at 1 when more bytes arrive than announced, which also keeps the filled part inside
    // the bar.
    const double share =
        state.total > 0
            ? std::min(1.0, static_cast<double>(state.current) / static_cast<double>(state.total))
            : (known ? 1.0 : 0.0);
    const std::string percent = known ? fmt::format("{:.2f}%", share * 100.0) : "?%";
    const std::string speed =
        state.rate ? FormatBytes(static_cast<std::int64_t>(*state.rate)) + " p/s" : "? p/s";
    std::string remaining = "?";
    if (state.finished) {
        remaining = FormatDuration(state.elapsed_seconds);
    } else if (state.rate && *state.rate > 0 && state.total >= 0) {
        // With 10 MiB left at 2 MiB per second this gives 5s. Bytes beyond the announced total
        // count as nothing left, not as a negative time.
        remaining = FormatDuration(static_cast<std::int64_t>(
            static_cast<double>(std::max<std::int64_t>(state.total - state.current, 0)) /
            *state.rate));
    }
    // Once finished, the time it took: no longer an estimate.
    const std::string rtime = (state.finished ? "in " : "ETA ") + remaining;

    // What fits, in this order of giving way: the bar, then the time, then
    // the speed, then the percentage; the counters are cut last. A frame
    // wider than the terminal would wrap, and every redraw add a line.
    std::vector<std::string> parts = {counters, percent, speed, rtime};
    // One space per part, less the one that the last part does not need. Bytes equal columns here
    // because the parts are ASCII.
    const auto joined_width = [&parts] {
        std::size_t size = 0;
        for (const std::string& part : parts) size += part.size() + 1;
        return static_cast<int>(size) - 1;
    };
    // Index 3 is the time, 2 the speed and 1 the percentage. Going from the end keeps the lower
    // indexes valid, and the counters at 0 are never erased.
    for (std::size_t drop = 3; joined_width() > width && drop >= 1; --drop)
        parts.erase(parts.begin() + drop);
    // The extra column is the space that joins the bar to the other parts.
    const int bar_width = width - joined_width() - 1;
    // A bar needs two brackets and at least one cell, and is drawn only if no part was dropped.
    if (parts.size() == 4 && bar_width >= 3) {
        const int inner = bar_width - 2;
        // With 27 inner cells and half the bytes done, 13 are filled, one holds the head and 13
        // stay empty.
        const int filled = known ? static_cast<int>(share * inner) : 0;
        std::string bar;
        bar.reserve(static_cast<std::size_t>(bar_width));
        bar.push_back('[');
        bar.append(static_cast<std::size_t>(filled), '=');
        // A full bar has no room for a head.
        if (filled < inner) {
            bar.push_back(known && filled > 0 ? '>' : '_');
            bar.append(static_cast<std::size_t>(inner - filled - 1), '_');
        }
        bar.push_back(']');
        parts.insert(parts.begin() + 1, std::move(bar));
    }
    std::string frame;
    for (const std::string& part : parts) frame += (frame.empty() ? "" : " ") + part;
    if (static_cast<int>(frame.size()) > width)
        frame.resize(static_cast<std::size_t>(std::max(width, 0)));
    return frame;
}

ProgressBar::ProgressBar(std::int64_t total, Console& console) : console_(console) {
    state_.total = total;
    // Without a thread to redraw it (the process at its limit), the bar
    // shows its last frame when it ends.
    if (console_.IsTerminal()) {
        if (auto thread = utils::StartThread([this] { Redraw(); })) redraw_ = std::move(*thread);
    }
}

ProgressBar::~ProgressBar() {
    Stop();
    // A transfer that did not finish leaves its last frame on its own line.
    if (!ended_ && console_.IsTerminal())
        console_.EndBar(FormatFrame(Snapshot(false), console_.Width()));
}

void ProgressBar::Add(std::int64_t bytes) {
    std::lock_guard lock(mu_);
    state_.current += bytes;
    const auto now = Clock::now();
    // The rate is the bytes since the mark over the time since the mark: 6 MiB in the first 3
    // seconds give 2 MiB per second, and then the mark moves to now. Until the next call the last
    // rate stands, even if the transfer stalls.
    if (now - started_ >= kRateAfter) {
        const double seconds = std::chrono::duration<double>(now - rate_since_).count();
        // Two clock readings can be equal, hence the check before dividing.
        if (seconds > 0) state_.rate = static_cast<double>(state_.current - rate_base_) / seconds;
        if (now - rate_since_ >= kRateWindow) {
            rate_since_ = now;
            rate_base_ = state_.current;
        }
    }
}

void ProgressBar::Finish() {
    Stop();
    console_.EndBar(FormatFrame(Snapshot(true), console_.Width()));
    // Keeps the destructor from drawing the last frame again.
    ended_ = true;
}

BarState ProgressBar::Snapshot(bool finished) {
    std::lock_guard lock(mu_);
    BarState state = state_;
    state.finished = finished;
    state.elapsed_seconds =
        std::chrono::duration_cast<std::chrono::seconds>(Clock::now() - started_).count();
    return state;
}

void ProgressBar::Redraw() {
    for (;;) {
        {
            std::unique_lock lock(mu_);
            // Leaves the bar in place, for the last frame to overwrite.
            if (stop_requested_.wait_for(lock, kRedrawEvery, [&] { return stopping_; })) return;
        }
        console_.DrawBar(FormatFrame(Snapshot(false), console_.Width()));
    }
}

// May run twice, from Finish and then the destructor; the second call finds no thread to join.
void ProgressBar::Stop() {
    {
        std::lock_guard lock(mu_);
        stopping_ = true;
    }
    stop_requested_.notify_all();
    if (redraw_.joinable()) redraw_.join();
}

// Built in place because a bar can be neither copied nor moved; one still present is destroyed
// first.
void BarProgress::Begin(const fetch::Track&, std::int64_t total) { bar_.emplace(total, console_); }

void BarProgress::Advance(const fetch::Track&, std::int64_t bytes) {
    // Bytes reported while there is no bar are ignored.
    if (bar_) bar_->Add(bytes);
}

void BarProgress::End(const fetch::Track&, bool complete) {
    // An unfinished bar leaves its last frame as it stood.
    if (bar_ && complete) bar_->Finish();
    // For an unfinished bar on a terminal, the destructor run here draws the last frame.
    bar_.reset();
}

}  // namespace tunegrab::terminal
