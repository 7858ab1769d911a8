// What a service call ends with: its value, or an error together with how
// the call failed, which tells a step whether another way of doing it is
// worth trying.
#pragma once

#include <expected>
#include <string>
#include <string_view>
#include <type_traits>

#include "utils/error.h"

namespace tunegrab::provider::kit {

enum class Failure {
    // The endpoint no longer speaks this protocol: an HTML page or other
    // non-JSON where JSON is expected, 404/410 on the endpoint itself, or an
    // answer the call declares dead. No later item will fare better.
    kGone,
    // It answered and said no for this item: not found, no right, region.
    kRefused,
    // Time-out, reset, throttling or a server fault: the same call may work
    // later.
    kTransient,
    // It answered that it does not offer the track, and why (a placeholder,
    // a region): a refusal whose reason the track then carries.
    kUnavailable,
};

std::string_view FailureName(Failure kind);

// An error and its kind. It converts to the plain error, so a caller that
// only reports it can take the outcome as a Result.
struct CallError {
    Failure kind;
    Error error;

    operator const Error&() const { return error; }  // NOLINT: converting on purpose
};

template <class T = void>
using Outcome = std::expected<T, CallError>;

// The outcome as a plain result, for callers that only pass its error on.
template <class T>
Result<T> Plain(Outcome<T> outcome) {
    if (!outcome) return std::unexpected(std::move(outcome.error().error));
    if constexpr (std::is_void_v<T>) {
        return {};
    } else {
        return std::move(*outcome);
    }
}

// The refusal that says why the service does not offer the track.
CallError Unavailable(std::string reason);

}  // namespace tunegrab::provider::kit
