// When and how soon a request that failed for a passing reason is sent
// again: the connection failed or timed out, or the server answered 429 or
// 5xx. Any other answer, 4xx included, is the server's word and stands.
#pragma once

#include <chrono>
#include <functional>
#include <optional>
#include <random>
#include <string>
#include <string_view>
#include <thread>

#include "kite/header.h"

namespace kite {

class Response;

// What a retry is about to do, for whoever reports it.
struct RetryNotice {
    int attempt = 0;  // 1 for the first retry
    int attempts = 0;
    std::chrono::milliseconds delay{0};
    std::string what;   // "GET host/path"
    std::string cause;  // why the previous attempt failed
};

struct RetryPolicy {
    int attempts = 0;  // further attempts after the first; 0: none
    // The first retry waits about this long, each further one twice as long
    // as the one before, each with a random part so that many clients do not
    // come back at the same moment.
    std::chrono::milliseconds base_delay{1000};
    // A Retry-After the server names is honoured up to this long.
    std::chrono::milliseconds longest_wait{60'000};
    std::function<void(const RetryNotice&)> on_retry;  // told before each wait
};

// Why the response is worth another attempt; none when it is not.
std::optional<std::string> TransientFailure(const Response& response);

// How long to wait before retry number `attempt` (1 for the first): the
// server's Retry-After when it gives one, in seconds or as a date (up to the
// longest wait), otherwise the base delay doubled per earlier retry, between 3/4
// and 5/4 of it at random.
std::chrono::milliseconds RetryDelay(const RetryPolicy& policy, int attempt,
                                     const Headers* answer_header, std::mt19937_64& random);

// Why an outcome is worth another attempt, and the head of the answer that
// may name how long the server wants us to wait.
struct RetryCause {
    std::string why;
    const Headers* answer_header = nullptr;
};

// The one retry loop: runs `attempt` until its outcome is not worth
// another (`worth` gives no cause) or `attempts` further attempts have run,
// waiting RetryDelay before each, told to the policy's on_retry first. The
// earlier outcome is dropped before the wait (its connection let go). A
// wait that would end past the deadline is not made: the outcome stands.
template <class Outcome, class Attempt, class Worth>
Outcome Retrying(const RetryPolicy& policy, int attempts, std::string_view what,
                 const Attempt& attempt, const Worth& worth, std::mt19937_64& random,
                 std::optional<std::chrono::steady_clock::time_point> deadline = std::nullopt) {
    for (int retry = 1;; ++retry) {
        Outcome outcome = attempt();
        std::optional<RetryCause> cause = worth(outcome);
        if (!cause || retry > attempts) return outcome;
        const std::chrono::milliseconds delay =
            RetryDelay(policy, retry, cause->answer_header, random);
        if (deadline && std::chrono::steady_clock::now() + delay >= *deadline) return outcome;
        if (policy.on_retry) {
            policy.on_retry({retry, attempts, delay, std::string(what), std::move(cause->why)});
        }
        outcome = Outcome{};
        std::this_thread::sleep_for(delay);
    }
}

}  // namespace kite
