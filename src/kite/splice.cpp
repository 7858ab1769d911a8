/*
 * Moves a body of known length from a socket through a pipe to a taker, piece by piece. Each round
 * splices what the socket has into the pipe, has take empty it, and only then counts the bytes;
 * when the socket has nothing, poll waits within the limits and the round starts over. The pipe
 * belongs to one call and is closed on every way out, so bytes left in it after a failure are
 * lost.
 */
#include "kite/splice.h"

#include <fcntl.h>
#include <fmt/format.h>
#include <poll.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <cstring>

namespace kite::detail {
namespace {

using Clock = std::chrono::steady_clock;

// The most one move takes: larger moves cost the kernel less per byte, and
// a pipe's pages are the kernel's, not this process's.
constexpr int kPipeBytes = 1 << 20;

// Owns both ends of a pipe and closes them. After a failed set-up both are -1, which Open reports
// and the destructor skips. A copy would close the same descriptors twice, so there is none.
class Pipe {
public:
    Pipe() {
        if (::pipe2(ends_, O_CLOEXEC) != 0) {
            ends_[0] = ends_[1] = -1;
            return;
        }
        // Where the system allows less, the pipe's own size serves.
        static_cast<void>(::fcntl(ends_[1], F_SETPIPE_SZ, kPipeBytes));
        // If the size cannot be read, fcntl gives -1 and 4096 stands in, so the amount asked for
        // below stays above zero.
        capacity_ = std::max(::fcntl(ends_[1], F_GETPIPE_SZ), 4096);
    }
    ~Pipe() {
        for (const int end : ends_) {
            if (end >= 0) ::close(end);
        }
    }
    Pipe(const Pipe&) = delete;
    Pipe& operator=(const Pipe&) = delete;

    bool Open() const { return ends_[0] >= 0; }
    int ReadEnd() const { return ends_[0]; }
    int WriteEnd() const { return ends_[1]; }
    int Capacity() const { return capacity_; }

private:
    int ends_[2];
    int capacity_ = 0;
};

// The error number is passed in, so it is read before the formatting could change errno.
SpliceFailure Broken(std::string_view what, int error) {
    return {SpliceFailure::kConnection,
            tunegrab::Error(fmt::format("{}: {}", what, std::strerror(error)))};
}

}  // namespace

std::expected<std::int64_t, SpliceFailure> SpliceBody(
    int socket, std::int64_t length, const SpliceLimits& limits,
    const std::function<tunegrab::Result<>(int pipe, std::int64_t bytes)>& take,
    const std::function<void()>& meanwhile, std::int64_t every) {
    Pipe pipe;
    if (!pipe.Open()) return std::unexpected(Broken("pipe", errno));
    std::int64_t moved = 0;
    std::int64_t next_meanwhile = every;
    while (moved < length) {
        // Bounded by what is left, so that nothing after the body is taken off the connection. A
        // length of 2500000 and a pipe of 1048576 allow at most 1048576 twice and then 402848.
        const std::size_t want =
            static_cast<std::size_t>(std::min<std::int64_t>(length - moved, pipe.Capacity()));
        const ssize_t in = ::splice(socket, nullptr, pipe.WriteEnd(), nullptr, want,
                                    SPLICE_F_MOVE | SPLICE_F_NONBLOCK);
        // More than zero bytes were asked for, so 0 means that the other side closed before the
        // body was complete.
        if (in == 0) {
            return std::unexpected(SpliceFailure{
                SpliceFailure::kConnection,
                // libcurl's own words for the same end, so that the cause reads the
                // same whichever way the body went.
                tunegrab::Error(fmt::format("transfer closed with {} bytes remaining to read",
                                            length - moved))});
        }
        if (in < 0) {
            if (errno == EINTR) continue;
            if (errno != EAGAIN && errno != EWOULDBLOCK) {
                return std::unexpected(Broken("receive", errno));
            }
            // Nothing there yet: wait for it, as long as the limits let us.
            const auto now = Clock::now();
            if (!limits.stall_limit && now >= limits.deadline) {
                return std::unexpected(
                    SpliceFailure{SpliceFailure::kTimedOut, tunegrab::Error("")});
            }
            // A stall wait starts afresh each time the socket runs dry. The deadline's remainder
            // is rounded down to whole milliseconds, so 1 is added: with 0.4 ms left poll waits 1
            // ms instead of returning at once and spinning.
            const auto wait =
                limits.stall_limit
                    ? std::chrono::milliseconds(*limits.stall_limit)
                    : std::chrono::duration_cast<std::chrono::milliseconds>(limits.deadline - now) +
                          std::chrono::milliseconds(1);
            pollfd readable{socket, POLLIN, 0};
            const int ready =
                ::poll(&readable, 1,
                       static_cast<int>(std::min<std::int64_t>(wait.count(), 24 * 3600 * 1000)));
            if (ready < 0 && errno != EINTR) return std::unexpected(Broken("poll", errno));
            // Without a stall limit a wait that ran out is no failure yet: the loop tries the
            // socket once more, and the deadline check above decides.
            if (ready == 0 && limits.stall_limit) {
                return std::unexpected(SpliceFailure{SpliceFailure::kStalled, tunegrab::Error("")});
            }
            continue;
        }
        if (auto taken = take(pipe.ReadEnd(), in); !taken) {
            return std::unexpected(SpliceFailure{SpliceFailure::kTaker, taken.error()});
        }
        moved += in;
        if (every > 0 && meanwhile && moved >= next_meanwhile) {
            // Counted from where the move ended, not from the mark it passed, so one large piece
            // causes one call: with every at 1000 and 3500 moved, the next is due at 4500.
            next_meanwhile = moved + every;
            meanwhile();
        }
    }
    return moved;
}

}  // namespace kite::detail
