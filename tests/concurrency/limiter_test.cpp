/*
 * Checks the counting limiter with real threads. The starting thread calls Add before each task,
 * which blocks while the slots are full, and the task's DoneGuard gives its slot back as it ends;
 * Wait returns once none is held.
 */
#include "concurrency/limiter.h"

#include <gtest/gtest.h>

#include <atomic>
#include <chrono>
#include <thread>
#include <vector>

namespace tunegrab::concurrency {
namespace {

TEST(Limiter, NeverMoreThanCapacityInsideAndWaitSeesEveryDone) {
    constexpr int kCapacity = 3;
    constexpr int kTasks = 40;
    TaskLimiter limiter(kCapacity);
    std::atomic<int> inside{0};
    std::atomic<int> most_inside{0};
    std::atomic<int> finished{0};
    std::vector<std::thread> threads;

    for (int i = 0; i < kTasks; ++i) {
        // Taken here and not in the new thread, so that Wait below cannot run before the last task
        // is counted.
        limiter.Add(1);
        threads.emplace_back([&] {
            DoneGuard done(limiter);
            const int now = ++inside;
            int seen = most_inside.load();
            while (now > seen && !most_inside.compare_exchange_weak(seen, now)) {
            }
            std::this_thread::sleep_for(std::chrono::milliseconds(2));
            --inside;
            ++finished;
        });
    }
    limiter.Wait();
    EXPECT_EQ(finished.load(), kTasks);
    EXPECT_LE(most_inside.load(), kCapacity);
    for (auto& thread : threads) thread.join();
}

TEST(Limiter, AddBlocksWhileEverySlotIsTaken) {
    TaskLimiter limiter(1);
    limiter.Add(1);
    std::atomic<bool> second_started{false};
    std::thread starter([&] {
        limiter.Add(1);
        second_started = true;
        limiter.Done();
    });
    // Time enough for the starter to get past Add if it could; without it the flag might be false
    // just because the thread had not begun.
    std::this_thread::sleep_for(std::chrono::milliseconds(50));
    EXPECT_FALSE(second_started.load());
    limiter.Done();
    starter.join();
    EXPECT_TRUE(second_started.load());
    limiter.Wait();
}

TEST(Limiter, WaitWithNothingStartedReturns) {
    TaskLimiter limiter(16);
    limiter.Wait();
}

}  // namespace
}  // namespace tunegrab::concurrency
