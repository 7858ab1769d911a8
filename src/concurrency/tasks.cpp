#include "concurrency/tasks.h"

#include <algorithm>
#include <mutex>
#include <thread>
#include <vector>

#include "utils/start_thread.h"

namespace tunegrab::concurrency {

void StartInOrder(std::size_t count, TaskLimiter& limiter, std::size_t threads,
                  const std::function<void(std::size_t)>& task) {
    const std::size_t workers = std::max<std::size_t>(1, std::min(threads, count));
    // A thread whose task ended takes the next index itself: a task that
    // waits on the network is followed by the next one at once, without a
    // round through a starting thread. The slot is taken under the lock
    // that hands out the indexes, so the tasks take their slots in order.
    std::mutex next_mu;
    std::size_t next = 0;
    const auto work = [&] {
        for (;;) {
            std::size_t index = 0;
            {
                std::lock_guard lock(next_mu);
                if (next == count) return;
                limiter.Add(1);
                index = next++;
            }
            DoneGuard done(limiter);
            task(index);
        }
    };
    std::vector<std::thread> pool;
    pool.reserve(workers);
    for (std::size_t w = 0; w < workers; ++w) {
        auto thread = utils::StartThread(work);
        // At the process's limit of threads, the ones there are take every
        // task; with none, this thread does.
        if (!thread) break;
        pool.push_back(std::move(*thread));
    }
    if (pool.empty()) work();
    for (std::thread& worker : pool) worker.join();
    limiter.Wait();
}

}  // namespace tunegrab::concurrency
