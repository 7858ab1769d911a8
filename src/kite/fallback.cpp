/*
 * Runs an item's alternatives through the caller's attempt function until one works, and carries
 * what was learned over to later items. Try may make the first item go alone, TryInOrder does the
 * walking, and Order and IsGone supply the remembered success and the alternatives written off.
 * That memory is guarded by mu_, which is not held during callbacks; first_mu_ is held during the
 * first item's, so they must not call Try on the same object.
 */
#include "kite/fallback.h"

namespace kite {

Fallback::Fallback(Rules rules) : rules_(rules) {}

Fallback::Tried Fallback::Try(std::size_t count, const Attempt& attempt, const GivenUp& given_up) {
    if (rules_.first_item_alone && !first_done_.load()) {
        std::lock_guard first(first_mu_);
        // Items that waited for the mutex find the flag set, release the mutex and go on side by
        // side. The flag is set even if the first item failed.
        if (!first_done_.load()) {
            Tried tried = TryInOrder(count, attempt, given_up);
            first_done_.store(true);
            return tried;
        }
    }
    return TryInOrder(count, attempt, given_up);
}

std::vector<std::size_t> Fallback::Order(std::size_t count) const {
    std::size_t start = 0;
    if (rules_.resume_at_last_success) {
        std::lock_guard lock(mu_);
        // The last success may come from an item with a longer list; out of range, the start stays
        // 0. With 2 remembered and a count of 4, the order is 2, 0, 1, 3.
        if (last_worked_ < count) start = last_worked_;
    }
    std::vector<std::size_t> order{start};
    for (std::size_t alternative = 0; alternative < count; ++alternative) {
        if (alternative != start) order.push_back(alternative);
    }
    return order;
}

std::size_t Fallback::Start(std::size_t count) const {
    for (const std::size_t alternative : Order(count)) {
        if (!IsGone(alternative)) return alternative;
    }
    return 0;
}

bool Fallback::IsGone(std::size_t alternative) const {
    std::lock_guard lock(mu_);
    return alternative < gone_.size() && gone_[alternative];
}

Fallback::Tried Fallback::TryInOrder(std::size_t count, const Attempt& attempt,
                                     const GivenUp& given_up) {
    std::optional<std::size_t> first_answered;
    std::optional<std::size_t> first_tried;
    std::optional<std::size_t> before;
    if (count == 0) return {};
    for (const std::size_t alternative : Order(count)) {
        // Gone by another item's verdict, perhaps while this one was trying.
        if (IsGone(alternative)) continue;
        // Called only once another alternative is about to be tried, so the last failure is not
        // announced here.
        if (before && given_up) given_up(*before);
        const Verdict verdict = attempt(alternative);
        if (verdict.worked) {
            std::lock_guard lock(mu_);
            last_worked_ = alternative;
            return {alternative, std::nullopt};
        }
        if (verdict.gone) {
            std::lock_guard lock(mu_);
            if (gone_.size() <= alternative) gone_.resize(alternative + 1);
            gone_[alternative] = true;
        }
        // In list order, whichever order they were tried in.
        const auto earlier = [alternative](const std::optional<std::size_t>& kept) {
            return !kept || alternative < *kept;
        };
        // Tried in the order 2, 0, 1 with answers from 2 and 1, the item reports 1.
        if (verdict.answered && earlier(first_answered)) first_answered = alternative;
        if (earlier(first_tried)) first_tried = alternative;
        before = alternative;
    }
    return {std::nullopt, first_answered ? first_answered : first_tried};
}

}  // namespace kite
