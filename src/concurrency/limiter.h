// The task limiter: at most N tasks run at once, and the starter can wait
// until every task it started has finished.
#pragma once

#include <condition_variable>
#include <mutex>

namespace tunegrab::concurrency {

class TaskLimiter {
public:
    explicit TaskLimiter(int capacity);
    TaskLimiter(const TaskLimiter&) = delete;
    TaskLimiter& operator=(const TaskLimiter&) = delete;

    // Counts n more unfinished tasks, then takes n slots one after the other,
    // blocking while all slots are taken. Called before each task, one call
    // at a time in the tasks' order (StartInOrder makes its calls under the
    // lock that hands out the tasks), so tasks start in order.
    void Add(int n);
    // Counts one task as finished, then releases its slot. Called once by
    // every task, on every way out.
    void Done();
    // Blocks until every counted task has called Done.
    void Wait();

private:
    std::mutex mu_;
    std::condition_variable slot_freed_;
    std::condition_variable all_done_;
    const int capacity_;
    int taken_ = 0;
    int unfinished_ = 0;
};

// Calls Done when the task leaves its scope, whichever way it leaves.
class DoneGuard {
public:
    explicit DoneGuard(TaskLimiter& limiter) : limiter_(limiter) {}
    DoneGuard(const DoneGuard&) = delete;
    DoneGuard& operator=(const DoneGuard&) = delete;
    ~DoneGuard() { limiter_.Done(); }

private:
    TaskLimiter& limiter_;
};

}  // namespace tunegrab::concurrency
