#include "concurrency/workers.h"

#include <gtest/gtest.h>

#include <atomic>
#include <chrono>
#include <future>
#include <memory>
#include <thread>

namespace tunegrab::concurrency {
namespace {

// Jobs run off the handing thread, no more at once than there are threads,
// and every one has run when the workers are gone; move-only jobs too.
TEST(Workers, RunEveryJobOnTheirThreadsBeforeTheyGo) {
    constexpr int kJobs = 30;
    std::atomic<int> inside{0}, most_inside{0}, ran{0};
    const auto caller = std::this_thread::get_id();
    std::atomic<bool> on_caller{false};
    {
        Workers workers(3, 2);
        for (int i = 0; i < kJobs; ++i) {
            workers.Run([&, owned = std::make_unique<int>(i)] {
                const int now = ++inside;
                for (int seen = most_inside;
                     now > seen && !most_inside.compare_exchange_weak(seen, now);) {
                }
                if (std::this_thread::get_id() == caller) on_caller = true;
                std::this_thread::sleep_for(std::chrono::milliseconds(1));
                --inside;
                ran += *owned >= 0;
            });
        }
    }
    EXPECT_EQ(ran.load(), kJobs);
    EXPECT_LE(most_inside.load(), 3);
    EXPECT_FALSE(on_caller.load());
}

// Once as many jobs wait as may, handing over one more waits for a thread.
TEST(Workers, HandingOverWaitsWhileTheQueueIsFull) {
    std::promise<void> release;
    std::shared_future<void> released = release.get_future().share();
    Workers workers(1, 1);
    workers.Run([released] { released.wait(); });  // taken by the thread
    workers.Run([] {});                            // waits in the queue
    auto third = std::async(std::launch::async, [&] { workers.Run([] {}); });
    EXPECT_EQ(third.wait_for(std::chrono::milliseconds(100)), std::future_status::timeout);
    release.set_value();
    EXPECT_EQ(third.wait_for(std::chrono::seconds(10)), std::future_status::ready);
}

}  // namespace
}  // namespace tunegrab::concurrency
