#include "concurrency/tasks.h"

#include <algorithm>
#include <optional>
#include <thread>
#include <vector>

#include "concurrency/channel.h"

namespace tunegrab::concurrency {

void StartInOrder(std::size_t count, C& limiter, std::size_t threads,
                  const std::function<void(std::size_t)>& task) {
    const std::size_t workers = std::max<std::size_t>(1, std::min(threads, count));
    // An empty value tells a worker that nothing more comes.
    Channel<std::optional<std::size_t>> queue(workers);
    std::vector<std::thread> pool;
    pool.reserve(workers);
    for (std::size_t w = 0; w < workers; ++w) {
        pool.emplace_back([&queue, &task, &limiter] {
            while (const auto index = queue.Take()) {
                DoneGuard done(limiter);
                task(*index);
            }
        });
    }
    for (std::size_t i = 0; i < count; ++i) {
        limiter.Add(1);
        queue.Put(i);
    }
    limiter.Wait();
    for (std::size_t w = 0; w < workers; ++w) queue.Put(std::nullopt);
    for (std::thread& worker : pool) worker.join();
}

}  // namespace tunegrab::concurrency
