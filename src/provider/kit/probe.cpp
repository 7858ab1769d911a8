#include "provider/kit/probe.h"

#include <algorithm>

namespace tunegrab::provider::kit {

void RouteProbe::Record(RouteReport report) {
    std::lock_guard lock(mu_);
    // A step met again (one song after another) says the same of its routes.
    const bool known = std::ranges::any_of(reports_, [&](const RouteReport& seen) {
        return seen.step == report.step && seen.route == report.route;
    });
    if (!known) reports_.push_back(std::move(report));
}

std::vector<RouteReport> RouteProbe::Reports() const {
    std::lock_guard lock(mu_);
    return reports_;
}

}  // namespace tunegrab::provider::kit
