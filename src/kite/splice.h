// Moving a body from its connection into a file inside the kernel
// (splice(2) through a pipe): its bytes never pass through this process,
// so they are copied once (into the page cache) instead of twice, in moves
// far larger than a transfer's buffer.
#pragma once

#include <chrono>
#include <cstdint>
#include <expected>
#include <functional>
#include <optional>

#include "utils/error.h"

namespace kite::detail {

struct SpliceFailure {
    enum Kind {
        kStalled,     // nothing came for the stall limit
        kTimedOut,    // the deadline passed
        kConnection,  // the connection broke or closed early
        kTaker,       // the taker's own failure
    } kind;
    tunegrab::Error error;
};

struct SpliceLimits {
    std::chrono::steady_clock::time_point deadline;
    // When set, the deadline is no limit and a move fails once no byte came
    // for this long.
    std::optional<std::chrono::seconds> stall_limit;
};

// Moves `length` bytes from the socket (non-blocking) into a pipe, and each
// piece from the pipe on with `take(pipe, bytes)`, which must take exactly
// that many; `meanwhile` (when set) runs each time `every` (when > 0) more
// went. Gives the count moved, which is `length`.
std::expected<std::int64_t, SpliceFailure> SpliceBody(
    int socket, std::int64_t length, const SpliceLimits& limits,
    const std::function<tunegrab::Result<>(int pipe, std::int64_t bytes)>& take,
    const std::function<void()>& meanwhile, std::int64_t every);

}  // namespace kite::detail
