#include "concurrency/workers.h"

#include <algorithm>

namespace tunegrab::concurrency {

Workers::Workers(std::size_t threads, std::size_t most_waiting) : jobs_(most_waiting) {
    threads = std::max<std::size_t>(threads, 1);
    threads_.reserve(threads);
    for (std::size_t i = 0; i < threads; ++i) {
        threads_.emplace_back([this] {
            while (auto job = jobs_.Take()) (*job)();
        });
    }
}

Workers::~Workers() {
    for (std::size_t i = 0; i < threads_.size(); ++i) jobs_.Put(std::nullopt);
    for (std::thread& thread : threads_) thread.join();
}

void Workers::Run(Job job) { jobs_.Put(std::move(job)); }

}  // namespace tunegrab::concurrency
