#include "kite/retry.h"

#include <algorithm>
#include <charconv>

#include "kite/response.h"

namespace kite {

std::optional<std::string> TransientFailure(const Response& response) {
    if (response.R) {
        const int status = response.R->StatusCode;
        if (status == 429 || (status >= 500 && status <= 599)) {
            return "the server answered " + response.R->Status;
        }
        return std::nullopt;
    }
    if (response.Err && response.Transient) return response.Err->Text();
    return std::nullopt;
}

std::chrono::milliseconds RetryDelay(const RetryPolicy& policy, int attempt,
                                     const Headers* answer_header, std::mt19937_64& random) {
    if (answer_header != nullptr) {
        const std::string after = answer_header->Get("Retry-After");
        long long seconds = -1;
        const auto [end, failure] =
            std::from_chars(after.data(), after.data() + after.size(), seconds);
        if (!after.empty() && failure == std::errc() && end == after.data() + after.size() &&
            seconds >= 0) {
            const long long longest = policy.longest_wait.count() / 1000;
            return std::chrono::seconds(std::min(seconds, longest));
        }
    }
    const int doublings = std::clamp(attempt - 1, 0, 20);
    const double delay = static_cast<double>(policy.base_delay.count()) * (1 << doublings);
    std::uniform_real_distribution<double> spread(0.75, 1.25);
    return std::chrono::milliseconds(static_cast<std::int64_t>(delay * spread(random)));
}

}  // namespace kite
