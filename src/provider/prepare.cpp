#include "provider/prepare.h"

#include <thread>
#include <vector>

#include "concurrency/limiter.h"
#include "utils/path.h"

namespace tunegrab::provider {

std::string SavePathFrom(std::string_view name) {
    std::string clean = utils::TrimInvalidFilePathChars(name);
    return clean.empty() ? "." : clean;
}

void ForEachConcurrently(std::size_t count, const std::function<void(std::size_t)>& task) {
    concurrency::C limiter(16);
    std::vector<std::thread> threads;
    threads.reserve(count);
    for (std::size_t i = 0; i < count; ++i) {
        limiter.Add(1);
        threads.emplace_back([&limiter, &task, i] {
            concurrency::DoneGuard done(limiter);
            task(i);
        });
    }
    limiter.Wait();
    for (std::thread& thread : threads) thread.join();
}

}  // namespace tunegrab::provider
