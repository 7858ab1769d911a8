#include "provider/kit/routes.h"

#include "scribe/scribe.h"

namespace tunegrab::provider::kit {
namespace {

thread_local std::optional<std::chrono::steady_clock::time_point> call_started;

// Marks this thread as in a call from now, unless it already is, for as
// long as it lives.
class CallScope {
public:
    CallScope() : outermost_(!call_started) {
        if (outermost_) call_started = std::chrono::steady_clock::now();
    }
    ~CallScope() {
        if (outermost_) call_started.reset();
    }
    CallScope(const CallScope&) = delete;
    CallScope& operator=(const CallScope&) = delete;

private:
    bool outermost_;
};

}  // namespace

std::optional<std::chrono::steady_clock::time_point> CallStarted() { return call_started; }

namespace detail {

// gone_errors_ takes its size from the member names_, as the parameter has been moved from by
// then. Members are initialised in declaration order, so names_ must stay declared before
// gone_errors_.
RouteOrder::RouteOrder(std::string step, std::vector<std::string> names, RouteProbe* probe)
    : step_(std::move(step)),
      probe_(probe),
      names_(std::move(names)),
      gone_errors_(names_.size()) {}

// Leaves order_ and gone_errors_ alone, so a route found gone is tried again for the next item.
Outcome<> RouteOrder::TryEach(const Attempt& attempt) {
    std::optional<CallError> reported;
    bool worked = false;
    for (std::size_t route = 0; route < names_.size(); ++route) {
        const auto start = std::chrono::steady_clock::now();
        auto outcome = attempt(route);
        RouteReport report{step_, names_[route], "answers", "",
                           std::chrono::duration_cast<std::chrono::milliseconds>(
                               std::chrono::steady_clock::now() - start)};
        if (!outcome) {
            const Failure kind = outcome.error().kind;
            report.outcome = kind == Failure::kGone        ? "gone"
                             : kind == Failure::kTransient ? "no answer"
                                                           : "refused";
            report.error = outcome.error().error.Text();
            // The first error stands unless it is kGone and a later one is not: gone, refused,
            // gone reports the refusal.
            if (!reported || (reported->kind == Failure::kGone && kind != Failure::kGone)) {
                reported = outcome.error();
            }
        }
        worked = worked || outcome.has_value();
        probe_->Record(std::move(report));
    }
    if (worked) return {};
    if (reported) return std::unexpected(*reported);
    return std::unexpected(CallError{Failure::kGone, Error(step_ + ": no route")});
}

// Keeps the first error only, since several threads may find the same route gone.
void RouteOrder::Remember(std::size_t route, const CallError& error) {
    std::lock_guard lock(mu_);
    if (!gone_errors_[route]) gone_errors_[route] = error;
}

Outcome<> RouteOrder::Try(const Attempt& attempt) {
    // A health check gives each route its own time, to tell how each does.
    if (probe_ != nullptr) return TryEach(attempt);
    const CallScope call;
    const std::size_t count = names_.size();
    if (count == 0) return std::unexpected(CallError{Failure::kGone, Error(step_ + ": no route")});
    std::vector<std::optional<CallError>> errors(count);
    const kite::Fallback::Tried tried = order_.Try(
        count,
        [&](std::size_t route) -> kite::Fallback::Verdict {
            auto outcome = attempt(route);
            if (outcome) return {.worked = true, .answered = true, .gone = false};
            // Transient failures count as answers for now.
            const bool gone = outcome.error().kind == Failure::kGone;
            if (gone) Remember(route, outcome.error());
            errors[route] = std::move(outcome.error());
            return {.worked = false, .answered = !gone, .gone = gone};
        },
        [&](std::size_t route) {
            const CallError& why = *errors[route];
            scribe::Debugf("{}: route {} given up ({}): {}", step_, names_[route],
                           FailureName(why.kind), why.error.Text());
        });
    if (tried.worked) return {};
    if (tried.reported && errors[*tried.reported]->kind != Failure::kGone) {
        return std::unexpected(*errors[*tried.reported]);
    }
    // Every route is gone: the first route's own error, as it went.
    std::lock_guard lock(mu_);
    for (std::size_t route = 0; route < count; ++route) {
        if (errors[route]) return std::unexpected(*errors[route]);
        if (gone_errors_[route]) return std::unexpected(*gone_errors_[route]);
    }
    return std::unexpected(CallError{Failure::kGone, Error(step_ + ": no route left")});
}

// An unknown name gives names_.size(), one past the last route.
std::size_t RouteOrder::IndexOf(std::string_view name) const {
    for (std::size_t route = 0; route < names_.size(); ++route) {
        if (names_[route] == name) return route;
    }
    return names_.size();
}

}  // namespace detail

Result<> TryRoutes(std::string step, std::vector<Route<void>> routes, RouteProbe* probe) {
    Routes<> tried(std::move(step), std::move(routes), probe);
    return Plain(tried.Try());
}

}  // namespace tunegrab::provider::kit
