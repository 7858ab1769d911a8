#include "provider/kit/routes.h"

#include "scribe/scribe.h"

namespace tunegrab::provider::kit {
namespace detail {

RouteOrder::RouteOrder(std::string step, std::vector<std::string> names)
    : step_(std::move(step)),
      names_(std::move(names)),
      gone_(std::make_unique<std::atomic<bool>[]>(names_.size())),
      gone_errors_(names_.size()) {}

void RouteOrder::MarkGone(std::size_t route, const CallError& error) {
    std::lock_guard lock(mu_);
    if (!gone_errors_[route]) gone_errors_[route] = error;
    gone_[route].store(true);
}

Outcome<> RouteOrder::Try(const Attempt& attempt) {
    if (!first_done_.load()) {
        std::unique_lock first(first_mu_);
        if (!first_done_.load()) {
            auto outcome = TryInOrder(attempt);
            first_done_.store(true);
            return outcome;
        }
    }
    return TryInOrder(attempt);
}

Outcome<> RouteOrder::TryInOrder(const Attempt& attempt) {
    const std::size_t count = names_.size();
    if (count == 0) return std::unexpected(CallError{Failure::kGone, Error(step_ + ": no route")});
    const std::size_t start = start_.load();  // only ever a route that worked
    // The remembered route first, then the others in list order.
    std::vector<std::size_t> order{start};
    for (std::size_t route = 0; route < count; ++route) {
        if (route != start) order.push_back(route);
    }

    std::vector<std::optional<CallError>> errors(count);
    std::optional<std::size_t> given_up;
    for (const std::size_t route : order) {
        if (gone_[route].load()) continue;
        if (given_up) {
            const CallError& why = *errors[*given_up];
            scribe::Debugf("{}: route {} given up ({}): {}", step_, names_[*given_up],
                           FailureName(why.kind), why.error.Text());
        }
        auto outcome = attempt(route);
        if (outcome) {
            start_.store(route);
            return {};
        }
        errors[route] = outcome.error();
        if (outcome.error().kind == Failure::kGone) MarkGone(route, outcome.error());
        given_up = route;
    }

    for (const auto& error : errors) {
        if (error && error->kind != Failure::kGone) return std::unexpected(*error);
    }
    std::lock_guard lock(mu_);
    for (std::size_t route = 0; route < count; ++route) {
        if (errors[route]) return std::unexpected(*errors[route]);
        if (gone_errors_[route]) return std::unexpected(*gone_errors_[route]);
    }
    return std::unexpected(CallError{Failure::kGone, Error(step_ + ": no route left")});
}

std::size_t RouteOrder::IndexOf(std::string_view name) const {
    for (std::size_t route = 0; route < names_.size(); ++route) {
        if (names_[route] == name) return route;
    }
    return names_.size();
}

}  // namespace detail

Result<> TryRoutes(std::string step, std::vector<Route<void>> routes) {
    Routes<> tried(std::move(step), std::move(routes));
    return Plain(tried.Try());
}

}  // namespace tunegrab::provider::kit
