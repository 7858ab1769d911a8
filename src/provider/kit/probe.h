// What a health check learns of every route it runs: each route of each
// step is tried, whether or not one before it worked, and how it fared is
// kept for the table.
#pragma once

#include <chrono>
#include <mutex>
#include <string>
#include <vector>

namespace tunegrab::provider::kit {

struct RouteReport {
    std::string step;
    std::string route;
    std::string outcome;  // "answers", "refused", "gone", "no answer"
    std::string error;    // why, where it did not answer
    std::chrono::milliseconds took{0};
};

// Safe to use from many threads at once.
class RouteProbe {
public:
    void Record(RouteReport report);
    // Each step's routes once, in the order first met.
    std::vector<RouteReport> Reports() const;

private:
    mutable std::mutex mu_;
    std::vector<RouteReport> reports_;
};

}  // namespace tunegrab::provider::kit
