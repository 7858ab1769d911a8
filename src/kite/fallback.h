// The ways of doing one step, tried in order for each item until one works:
// a service call's routes (its original call first, then the ones that
// work today), a track's addresses. One rule for both:
//
// - An item tries the alternatives in list order, or, where the step
//   resumes, the one that worked last first and then the others in list
//   order. An alternative that the verdict calls gone is skipped by every
//   item after, for the rest of the run.
// - When every alternative fails, the failure reported is the first, in
//   list order, that came with an answer, or, where none did, the first
//   tried.
// - Before the next alternative is tried, the caller hears which one was
//   given up, so that each fallback says why.
//
// Where the first item is tried alone, an alternative that is gone costs
// one attempt, not one per item in flight. Safe to use from many threads at
// once.
#pragma once

#include <atomic>
#include <cstddef>
#include <functional>
#include <mutex>
#include <optional>
#include <vector>

namespace kite {

class Fallback {
public:
    struct Rules {
        // Each item starts at the alternative that worked last: the same
        // call for every item, which keeps working once it did.
        bool resume_at_last_success = true;
        // The items wait until the first one has found its way: right for
        // short steps, not for a whole track's transfer.
        bool first_item_alone = true;
    };

    // How one alternative fared for the item.
    struct Verdict {
        bool worked = false;
        bool answered = false;  // its failure came with an answer
        bool gone = false;      // of no use to any item after
    };
    using Attempt = std::function<Verdict(std::size_t alternative)>;
    // Told of the alternative given up, before the next one is tried.
    using GivenUp = std::function<void(std::size_t alternative)>;

    // What came of an item: the alternative that worked, or the one whose
    // failure is reported; neither where every alternative was gone before.
    struct Tried {
        std::optional<std::size_t> worked;
        std::optional<std::size_t> reported;
    };

    explicit Fallback(Rules rules);
    Fallback(const Fallback&) = delete;
    Fallback& operator=(const Fallback&) = delete;

    // Tries the item's `count` alternatives by the rule.
    Tried Try(std::size_t count, const Attempt& attempt, const GivenUp& given_up = {});
    // The alternative that an item of `count` would try first.
    std::size_t Start(std::size_t count) const;
    bool IsGone(std::size_t alternative) const;

private:
    Tried TryInOrder(std::size_t count, const Attempt& attempt, const GivenUp& given_up);
    // The alternatives in the order to try them, the gone ones included.
    std::vector<std::size_t> Order(std::size_t count) const;

    const Rules rules_;
    mutable std::mutex mu_;
    std::vector<bool> gone_;
    std::size_t last_worked_ = 0;
    std::mutex first_mu_;  // held by the first item while it finds its way
    std::atomic<bool> first_done_ = false;
};

}  // namespace kite
