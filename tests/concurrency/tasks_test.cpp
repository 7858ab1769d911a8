#include "concurrency/tasks.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <atomic>
#include <chrono>
#include <mutex>
#include <set>
#include <thread>
#include <vector>

namespace tunegrab::concurrency {
namespace {

// Every index runs once, never more at once than the limiter allows, and
// the call returns only once all have ended, whether the threads are fewer
// or more than the slots.
TEST(StartInOrder, RunsEveryIndexOnceWithinTheLimiter) {
    struct Case {
        int capacity;
        std::size_t threads;
        std::size_t count;
    };
    for (const Case& c : {Case{3, 8, 40}, Case{8, 3, 40}, Case{4, 4, 1}, Case{4, 4, 0}}) {
        TaskLimiter limiter(c.capacity);
        std::atomic<int> inside{0}, most_inside{0};
        std::atomic<std::size_t> ended{0};
        std::mutex mu;
        std::vector<std::size_t> seen;
        std::set<std::thread::id> threads;
        StartInOrder(c.count, limiter, c.threads, [&](std::size_t index) {
            const int now = ++inside;
            for (int most = most_inside;
                 now > most && !most_inside.compare_exchange_weak(most, now);) {
            }
            {
                std::lock_guard lock(mu);
                seen.push_back(index);
                threads.insert(std::this_thread::get_id());
            }
            std::this_thread::sleep_for(std::chrono::milliseconds(1));
            --inside;
            ++ended;
        });
        EXPECT_EQ(ended.load(), c.count) << c.capacity << "/" << c.threads;
        EXPECT_LE(most_inside.load(), std::min<int>(c.capacity, static_cast<int>(c.threads)));
        EXPECT_LE(threads.size(), c.threads);
        std::ranges::sort(seen);
        for (std::size_t i = 0; i < seen.size(); ++i) EXPECT_EQ(seen[i], i);
        EXPECT_EQ(seen.size(), c.count);
    }
}

// Slots are taken in index order: with one slot, the tasks run one after
// the other in their order, whichever thread takes each.
TEST(StartInOrder, OneSlotRunsTheTasksInTheirOrder) {
    TaskLimiter limiter(1);
    std::vector<std::size_t> order;  // the one slot guards it
    StartInOrder(30, limiter, 6, [&](std::size_t index) { order.push_back(index); });
    ASSERT_EQ(order.size(), 30u);
    for (std::size_t i = 0; i < order.size(); ++i) EXPECT_EQ(order[i], i);
}

}  // namespace
}  // namespace tunegrab::concurrency
