#include "concurrency/workers.h"

#include <algorithm>

#include "utils/start_thread.h"

namespace tunegrab::concurrency {

Workers::Workers(std::size_t threads, std::size_t most_waiting) : jobs_(most_waiting) {
    threads = std::max<std::size_t>(threads, 1);
    threads_.reserve(threads);
    for (std::size_t i = 0; i < threads; ++i) {
        auto thread = utils::StartThread([this] {
            while (auto job = jobs_.Take()) {
                (*job)();
                job.reset();  // what it holds goes before it counts as run
                std::lock_guard lock(mu_);
                if (--unfinished_ == 0) all_ran_.notify_all();
            }
        });
        // At the process's limit of threads, the ones there are do the work.
        if (!thread) break;
        threads_.push_back(std::move(*thread));
    }
}

Workers::~Workers() {
    {
        std::unique_lock lock(mu_);
        all_ran_.wait(lock, [&] { return unfinished_ == 0; });
    }
    // One for each thread, as a thread stops at the first it takes.
    for (std::size_t i = 0; i < threads_.size(); ++i) jobs_.Put(std::nullopt);
    for (std::thread& thread : threads_) thread.join();
}

void Workers::Run(Job job) {
    if (threads_.empty()) {
        job();  // no thread could be started: the caller runs it
        return;
    }
    {
        std::lock_guard lock(mu_);
        ++unfinished_;
    }
    jobs_.Put(std::move(job));
}

}  // namespace tunegrab::concurrency
