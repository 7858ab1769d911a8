#include "kite/retry.h"

#include <curl/curl.h>

#include <algorithm>
#include <charconv>
#include <ctime>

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
    if (response.Err && response.Transient) {
        // What failed, without the words that name the request: whoever
        // tells of the retry names the call by its method, host and path,
        // and its query (which may carry a session's key) stays out.
        const tunegrab::Error* cause = response.Err->Cause();
        return (cause != nullptr ? *cause : *response.Err).Text();
    }
    return std::nullopt;
}

std::chrono::milliseconds RetryDelay(const RetryPolicy& policy, int attempt,
                                     const Headers* answer_header, std::mt19937_64& random) {
    if (answer_header != nullptr) {
        // Seconds, or an HTTP date (RFC 9110, 10.2.3).
        const std::string after = answer_header->Get("Retry-After");
        long long seconds = -1;
        const auto [end, failure] =
            std::from_chars(after.data(), after.data() + after.size(), seconds);
        const bool whole = !after.empty() && failure == std::errc() &&
                           end == after.data() + after.size() && seconds >= 0;
        if (!whole && !after.empty()) {
            const time_t when = curl_getdate(after.c_str(), nullptr);
            // A date already past gives 0, so the retry may go at once.
            if (when >= 0) seconds = std::max<long long>(when - std::time(nullptr), 0);
        }
        if (seconds >= 0) {
            // Whole seconds, rounded down: a longest wait of 60000 ms turns a Retry-After of 120
            // into 60 s. No random part is added to this wait.
            const long long longest = policy.longest_wait.count() / 1000;
            return std::chrono::seconds(std::min(seconds, longest));
        }
    }
    // The clamp keeps the shift below within an int, and the delay stops growing after 20
    // doublings. Retry 3 with a base of 1000 ms has 2 doublings, so 4000 ms, spread over 3000 to
    // 5000.
    const int doublings = std::clamp(attempt - 1, 0, 20);
    const double delay = static_cast<double>(policy.base_delay.count()) * (1 << doublings);
    std::uniform_real_distribution<double> spread(0.75, 1.25);
    return std::chrono::milliseconds(static_cast<std::int64_t>(delay * spread(random)));
}

}  // namespace kite
