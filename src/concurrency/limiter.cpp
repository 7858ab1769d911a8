#include "concurrency/limiter.h"

#include <cstdlib>

namespace tunegrab::concurrency {

TaskLimiter::TaskLimiter(int capacity) : capacity_(capacity < 1 ? 1 : capacity) {}

void TaskLimiter::Add(int n) {
    std::unique_lock lock(mu_);
    unfinished_ += n;
    for (int i = 0; i < n; ++i) {
        slot_freed_.wait(lock, [&] { return taken_ < capacity_; });
        ++taken_;
    }
}

void TaskLimiter::Done() {
    std::lock_guard lock(mu_);
    // More Done calls than tasks is a programming error that would let
    // Wait return while tasks still run.
    if (unfinished_ <= 0 || taken_ <= 0) std::abort();
    --unfinished_;
    --taken_;
    slot_freed_.notify_one();
    if (unfinished_ == 0) all_done_.notify_all();
}

void TaskLimiter::Wait() {
    std::unique_lock lock(mu_);
    all_done_.wait(lock, [&] { return unfinished_ == 0; });
}

}  // namespace tunegrab::concurrency
