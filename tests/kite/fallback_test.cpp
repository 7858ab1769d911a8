#include "kite/fallback.h"

#include <gtest/gtest.h>

#include <chrono>
#include <condition_variable>
#include <mutex>
#include <thread>
#include <vector>

namespace kite {
namespace {

using Verdict = Fallback::Verdict;
constexpr Verdict kWorked{.worked = true, .answered = true, .gone = false};
constexpr Verdict kNoAnswer{.worked = false, .answered = false, .gone = false};
constexpr Verdict kAnswered{.worked = false, .answered = true, .gone = false};
constexpr Verdict kGoneAnswered{.worked = false, .answered = true, .gone = true};
constexpr Fallback::Rules kInListOrder{.resume_at_last_success = false, .first_item_alone = false};

// The alternatives answer as scripted; the item's outcome and what was
// tried, with the alternatives given up in between.
struct ItemRun {
    Fallback::Tried tried;
    std::vector<std::size_t> attempts;
    std::vector<std::size_t> given_up;
};
ItemRun TryScript(Fallback& fallback, const std::vector<Verdict>& script) {
    ItemRun run;
    run.tried = fallback.Try(
        script.size(),
        [&](std::size_t i) {
            run.attempts.push_back(i);
            return script[i];
        },
        [&](std::size_t i) { run.given_up.push_back(i); });
    return run;
}

TEST(Fallback, WhichFailureIsReported) {
    struct Case {
        std::vector<Verdict> script;
        std::size_t reported;
    };
    const std::vector<Case> cases = {
        {{kNoAnswer, kAnswered, kAnswered}, 1},  // the first that answered
        {{kNoAnswer, kNoAnswer}, 0},             // none did: the first tried
        {{kGoneAnswered, kAnswered}, 0},         // gone, but it answered first
    };
    for (const Case& c : cases) {
        Fallback fallback(kInListOrder);
        const ItemRun run = TryScript(fallback, c.script);
        EXPECT_FALSE(run.tried.worked);
        EXPECT_EQ(run.tried.reported, c.reported);
        EXPECT_EQ(run.attempts.size(), c.script.size());
        // Each one given up is said before the next, the last one not.
        EXPECT_EQ(run.given_up.size(), c.script.size() - 1);
    }
}

TEST(Fallback, WhatItemsLearnForTheItemsAfter) {
    for (const bool resume : {true, false}) {
        Fallback fallback({.resume_at_last_success = resume, .first_item_alone = true});
        EXPECT_EQ(TryScript(fallback, {kGoneAnswered, kAnswered, kWorked}).tried.worked, 2u);
        EXPECT_TRUE(fallback.IsGone(0));
        EXPECT_EQ(fallback.Start(3), resume ? 2u : 1u);
        // The gone one is never tried again; the next starts where it should.
        const ItemRun next = TryScript(fallback, {kWorked, kWorked, kWorked});
        EXPECT_EQ(next.attempts, std::vector<std::size_t>{resume ? 2u : 1u}) << resume;
    }
    // Every alternative gone: nothing is tried, nothing reported.
    Fallback fallback(kInListOrder);
    TryScript(fallback, {kGoneAnswered});
    const ItemRun none = TryScript(fallback, {kWorked});
    EXPECT_TRUE(none.attempts.empty());
    EXPECT_FALSE(none.tried.worked || none.tried.reported);
}

// Where items go at once, two of them are inside an attempt together; the
// first one alone would keep the second out until it ended.
TEST(Fallback, ItemsGoAtOnceWhereTheRulesSaySo) {
    Fallback fallback(kInListOrder);
    std::mutex mu;
    std::condition_variable changed;
    int inside = 0;
    bool met = false;
    auto item = [&] {
        fallback.Try(1, [&](std::size_t) {
            std::unique_lock lock(mu);
            ++inside;
            changed.notify_all();
            if (changed.wait_for(lock, std::chrono::seconds(10), [&] { return inside == 2; })) {
                met = true;
            }
            return kWorked;
        });
    };
    std::thread other(item);
    item();
    other.join();
    EXPECT_TRUE(met);
}

}  // namespace
}  // namespace kite
