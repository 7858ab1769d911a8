// Ctrl-C, termination, a closed terminal: the process leaves no temporary
// file behind.
#pragma once

#include <cstdint>
#include <functional>

#include "utils/error.h"

namespace tunegrab::utils {

// Blocks SIGINT, SIGTERM, SIGHUP and SIGQUIT in the calling thread, and so
// in every thread it starts afterwards, and hands them to a thread of their
// own that removes the temporary files still in flight and ends the process
// with 128 plus the signal's number (130, 143, 129, 131). SIGPIPE is
// ignored: a closed output is no reason to end. Call first thing in main.
// Where that thread cannot be started (the process limit reached), the
// signals are left as they were and the reason is returned: a run that
// could not clean up after an interrupt must not begin.
Result<> ExitCleanlyOnInterrupt();

// Runs the action too on the way out of an interrupted run, for as long as
// the returned handle lives (putting a terminal back, say).
class InterruptAction {
public:
    explicit InterruptAction(std::function<void()> action);
    ~InterruptAction();
    InterruptAction(const InterruptAction&) = delete;
    InterruptAction& operator=(const InterruptAction&) = delete;

private:
    std::uint64_t id_;
};

[[nodiscard]] InterruptAction OnInterrupt(std::function<void()> action);

}  // namespace tunegrab::utils
