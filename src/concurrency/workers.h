// A few long-lived threads that run the jobs handed to them, in the order
// they came: work that may wait (for the disk, say) goes to them so that
// the thread that hands it over goes on at once.
#pragma once

#include <condition_variable>
#include <cstddef>
#include <functional>
#include <mutex>
#include <optional>
#include <thread>
#include <vector>

#include "concurrency/channel.h"

namespace tunegrab::concurrency {

class Workers {
public:
    using Job = std::move_only_function<void()>;

    // `threads` run the jobs; Run waits while `most_waiting` wait for one.
    // Where the process may start no more threads, those started run them,
    // and where none could be, Run runs each job itself.
    Workers(std::size_t threads, std::size_t most_waiting);
    // Returns once every job handed over has run. No thread ends before
    // then: a job that never returns (one held back by an interrupt until
    // the process ends) leaves every thread as it was, none ended and
    // waiting to be joined.
    ~Workers();
    Workers(const Workers&) = delete;
    Workers& operator=(const Workers&) = delete;

    void Run(Job job);

private:
    // An empty value tells a thread that nothing more comes.
    Channel<std::optional<Job>> jobs_;
    std::mutex mu_;
    std::condition_variable all_ran_;
    std::size_t unfinished_ = 0;  // handed over, not yet run to the end
    std::vector<std::thread> threads_;
};

}  // namespace tunegrab::concurrency
