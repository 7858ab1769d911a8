// The ways of doing one step (a catalogue call, a song address), tried in
// order: a service's original call first, then the ones that work today.
//
// A route that is gone is skipped for the rest of the run; the next item
// starts at the route that succeeded last. When every route fails, the item
// fails with the error of the first route (in list order) that answered, or,
// when none answered, with the first route's own error: a service that
// still answers its original call behaves exactly as if it had no other,
// and when that call is gone the user sees the newer route's reason. Each
// fallback logs one Debug line naming the route given up and why.
// Transient failures count as answers for now. Safe to use from many
// threads at once; the first item is tried alone, so that a route that is
// gone costs one request, not one per item in flight.
#pragma once

#include <atomic>
#include <cstddef>
#include <functional>
#include <memory>
#include <mutex>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "provider/kit/outcome.h"

namespace tunegrab::provider::kit {

class Routes {
public:
    // Tries route number `route` for the item at hand.
    using Attempt = std::function<Outcome<>(std::size_t route)>;

    // `step` names the step in the fallback lines, `names` the routes.
    Routes(std::string step, std::vector<std::string> names);
    Routes(const Routes&) = delete;
    Routes& operator=(const Routes&) = delete;

    Outcome<> Try(const Attempt& attempt);

    bool IsGone(std::size_t route) const { return gone_[route].load(); }

private:
    Outcome<> TryInOrder(const Attempt& attempt);
    void MarkGone(std::size_t route, const CallError& error);

    const std::string step_;
    const std::vector<std::string> names_;
    std::atomic<std::size_t> start_{0};
    std::unique_ptr<std::atomic<bool>[]> gone_;
    std::mutex first_mu_;  // held by the first item while it finds its way
    std::atomic<bool> first_done_{false};
    mutable std::mutex mu_;
    // The error by which each gone route went, for items that find none left.
    std::vector<std::optional<CallError>> gone_errors_;
};

// A step that runs once in a run (a page's catalogue call) done by its
// routes; the error as a plain error.
Result<> TryRoutes(std::string step, std::vector<std::string> names,
                   const Routes::Attempt& attempt);

}  // namespace tunegrab::provider::kit
