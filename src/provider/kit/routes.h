// The ways of doing one step (a catalogue call, a song address), tried in
// order by kite's fallback rule (kite/fallback.h): a service's original call
// first, then the ones that work today.
//
// A route that is gone is skipped for the rest of the run; the next item
// starts at the route that succeeded last. When every route fails, the item
// fails with the error of the first route (in list order) that answered, or,
// when every route is gone, with the first route's own error: a service that
// still answers its original call behaves exactly as if it had no other,
// and when that call is gone the user sees the newer route's reason. Each
// fallback logs one Debug line naming the route given up and why.
// Transient failures count as answers for now. Safe to use from many
// threads at once; the first item is tried alone, so that a route that is
// gone costs one request, not one per item in flight.
#pragma once

#include <chrono>
#include <cstddef>
#include <functional>
#include <mutex>
#include <optional>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

#include "kite/fallback.h"
#include "provider/kit/outcome.h"
#include "provider/kit/probe.h"

namespace tunegrab::provider::kit {

// When the call under way on this thread began: the moment the outermost
// Routes::Try of this thread started, none outside one. The requests of a
// call share one deadline from it (see SharedClient::Request), so that its
// routes, one after another, cannot each take the whole of it.
std::optional<std::chrono::steady_clock::time_point> CallStarted();

namespace detail {

// The routes of a step by their places in the list: kite's fallback rule,
// with each route's name for the fallback lines and the error by which a
// gone route went.
class RouteOrder {
public:
    using Attempt = std::function<Outcome<>(std::size_t route)>;

    RouteOrder(std::string step, std::vector<std::string> names, RouteProbe* probe = nullptr);
    RouteOrder(const RouteOrder&) = delete;
    RouteOrder& operator=(const RouteOrder&) = delete;

    Outcome<> Try(const Attempt& attempt);
    bool IsGone(std::size_t route) const { return order_.IsGone(route); }
    std::size_t IndexOf(std::string_view name) const;

private:
    void Remember(std::size_t route, const CallError& error);
    // Every route in list order, each told to the probe; the first that
    // worked gives the item, else the first that answered.
    Outcome<> TryEach(const Attempt& attempt);

    const std::string step_;
    RouteProbe* const probe_;
    const std::vector<std::string> names_;
    kite::Fallback order_{{}};
    mutable std::mutex mu_;
    // The error by which each gone route went, for items that find none left.
    std::vector<std::optional<CallError>> gone_errors_;
};

}  // namespace detail

// One way of doing the step: its name, for the fallback lines, and what it
// does for an item (the item's arguments in, the step's value out).
template <class T, class... Args>
struct Route {
    std::string name;
    std::function<Outcome<T>(Args...)> attempt;
};

template <class T = void, class... Args>
class Routes {
public:
    // `step` names the step in the fallback lines.
    // With a probe (a health check), every route is tried for every item
    // and told to it.
    Routes(std::string step, std::vector<Route<T, Args...>> routes, RouteProbe* probe = nullptr)
        : routes_(std::move(routes)), order_(std::move(step), NamesOf(routes_), probe) {}

    // The item's value from the first route that gives it.
    Outcome<T> Try(Args... args) {
        if constexpr (std::is_void_v<T>) {
            return order_.Try([&](std::size_t route) { return routes_[route].attempt(args...); });
        } else {
            std::optional<T> value;
            auto done = order_.Try([&](std::size_t route) -> Outcome<> {
                auto got = routes_[route].attempt(args...);
                if (!got) return std::unexpected(got.error());
                if (!value) value = std::move(*got);  // the first that worked
                return {};
            });
            if (!done) return std::unexpected(done.error());
            return std::move(*value);
        }
    }

    // Whether the route of that name is gone for the rest of the run.
    bool IsGone(std::string_view name) const { return order_.IsGone(order_.IndexOf(name)); }

private:
    static std::vector<std::string> NamesOf(const std::vector<Route<T, Args...>>& routes) {
        std::vector<std::string> names;
        for (const auto& route : routes) names.push_back(route.name);
        return names;
    }

    const std::vector<Route<T, Args...>> routes_;
    detail::RouteOrder order_;
};

// A step that runs once in a run (a page's catalogue call) done by its
// routes; the error as a plain error.
Result<> TryRoutes(std::string step, std::vector<Route<void>> routes, RouteProbe* probe = nullptr);

}  // namespace tunegrab::provider::kit
