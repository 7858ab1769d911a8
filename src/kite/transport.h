// The transport under every Client: a thread drives a libcurl multi handle,
// so connections, DNS answers and TLS sessions are reused by every request
// of the client whatever thread sent it, while each handle is only ever
// touched from its own thread. A second thread and handle, up to a few,
// take transfers once the first has several at a time: bodies that go
// straight into files are written by the thread that receives them, and one
// thread alone would be the limit of many at once. Callers hand it prepared
// exchanges and get back a shared transfer state that delivers the answer's
// head and then its body, chunk by chunk, with the transfer paused while the
// caller falls behind, or straight to a sink.
#pragma once

#include <chrono>
#include <condition_variable>
#include <cstdint>
#include <functional>
#include <limits>
#include <memory>
#include <mutex>
#include <optional>
#include <span>
#include <string>
#include <thread>
#include <vector>

#include "kite/header.h"
#include "utils/error.h"

namespace kite {

// How connections are made and kept.
struct TransportSettings {
    std::chrono::milliseconds connect_timeout{30'000};  // DNS, TCP and the TLS handshake
    std::chrono::seconds keep_alive{30};
    long max_idle_connections = 100;  // all hosts together
    std::chrono::seconds idle_connection_timeout{90};
    std::chrono::milliseconds expect_continue_timeout{1'000};
    int most_threads = 4;          // each with its own connections
    int transfers_per_thread = 4;  // a further thread starts past this many at once
    // libcurl's own buffer of each transfer: the most that one read from
    // the connection takes in (libcurl hands a body on in pieces of at
    // most 16 KiB whatever its size).
    long receive_buffer_bytes = 16 << 10;
};

namespace detail {

using Clock = std::chrono::steady_clock;

// Everything one exchange sends, ready for libcurl.
struct Outgoing {
    std::string method;
    std::string url;
    std::vector<std::string> header_lines;  // "Name: value"
    std::optional<std::string> body;
    bool decode_content = false;  // ask for gzip and hand back the decoded body
    std::string proxy;            // empty: no proxy
    std::string no_proxy;
    std::string ca_file;  // both empty: the system's trust store
    std::string ca_path;
    Clock::time_point deadline;
    // When set, the deadline is no limit and the transfer fails once no byte
    // came for this long.
    std::optional<std::chrono::seconds> stall_limit;
};

struct ResponseHead {
    int status_code = 0;
    std::string status;  // "200 OK"
    Headers header;
    std::int64_t content_length = -1;  // -1: not known
    bool uncompressed = false;         // decoded on the way, so the length is not known
};

class Loop;

// Work of a caller's that runs on its thread while it waits for a body to
// go to its sink: `work`, each time `every` more bytes went.
struct Meanwhile {
    std::function<void()> work;
    std::int64_t every = 0;  // 0: none
};

// A sink's file, which the rest of a plain-HTTP body of known length may go
// into straight from the connection (see kite/splice.h). Both run while the
// transport hands the sink nothing, so they may touch the sink's state.
struct DirectFile {
    // Whether the bytes may go past the sink from here on: everything it was
    // handed is in the file. Asked on the transport thread.
    std::function<tunegrab::Result<bool>()> ready;
    // Moves exactly `bytes` bytes from the pipe into the file. On the
    // caller's thread.
    std::function<tunegrab::Result<>(int pipe, std::int64_t bytes)> take;
};

// Where a transfer's body is, as its caller and the transport thread both
// see it. It only ever moves on by the transitions TransferState::Enter
// allows.
enum class BodyPhase {
    kAwaitingHead,  // no head yet
    kUnread,        // the head came; nobody reads the body yet
    kReading,       // the caller reads it, or a sink takes it
    kHandingOver,   // the connection is asked of the transport thread
    kHandedOver,    // the caller moves the rest from its own descriptor of the connection
    kEnded,         // the transfer ended, well or not
};

// The part of a transfer that its caller and the transport thread share.
class TransferState {
public:
    // Waits for the head of the answer, or the failure of the exchange; once.
    tunegrab::Result<ResponseHead> AwaitHead();
    // Copies up to buffer.size() bytes of the body; 0 at its end.
    tunegrab::Result<std::size_t> Read(std::span<char> buffer);
    // Takes every body byte received so far, waiting for some; empty at the
    // end. The spare string's storage is reused, so a reader that hands back
    // the previous chunk copies nothing and allocates nothing.
    tunegrab::Result<std::string> TakeAvailable(std::string spare);
    // Where Deliver puts the body.
    using Sink = std::function<tunegrab::Result<>(std::string_view chunk)>;
    // Hands the body to the sink on the transport thread, each chunk straight
    // from libcurl's buffer as it arrives (no copy, no hand-over, nothing
    // held back), and waits for its end; gives the byte count. The first
    // failure of either side ends it. The sink runs only while its caller
    // waits here, one chunk at a time, so it may touch the caller's state;
    // it holds up every transfer of the transport while it runs, so it
    // must be quick. Work that need not hold the transfers up is the
    // caller's to do meanwhile, on its own thread. Where `direct` is given
    // and the answer allows, the rest of the body goes to its file instead,
    // moved on this thread.
    tunegrab::Result<std::int64_t> Deliver(const Sink& sink, const Meanwhile& meanwhile = {},
                                           const DirectFile* direct = nullptr);
    // The caller is done: a transfer still running is stopped.
    void Release();
    // Whether the exchange failed in a way that a later attempt may not meet:
    // the connection could not be made, broke or timed out.
    bool FailedTransiently();
    // Whether the server could not be reached at all: its name did not
    // resolve, or it refused the connection.
    bool FoundNoServer();

    TransferState(std::shared_ptr<Loop> loop, Clock::time_point deadline)
        : loop_(std::move(loop)), deadline_(deadline) {}

private:
    friend class ActiveTransfer;
    friend class Loop;

    static tunegrab::Error TimedOut(std::string_view phase);
    static tunegrab::Error StallLimitPassed(std::chrono::seconds limit, std::string_view phase);
    // The rest of the body, from the connection handed over into the file.
    tunegrab::Result<std::int64_t> MoveRest(std::unique_lock<std::mutex>& lock,
                                            const Meanwhile& meanwhile);
    // Waits for body bytes, the end or the deadline. True when bytes are
    // there; false at the end; the failure otherwise.
    tunegrab::Result<bool> AwaitBody(std::unique_lock<std::mutex>& lock);
    // After the reader took bytes: lets a paused transfer go on.
    void ResumeIfDrained(std::unique_lock<std::mutex>& lock);
    // Moves the body on to the phase; a move the phases do not allow is a
    // fault of this code, caught in debug builds. Under the lock.
    void Enter(BodyPhase next);
    // Whether the head came (it stays, whatever the body's phase).
    bool HeadCame() const { return head_.status_code != 0; }

    const std::shared_ptr<Loop> loop_;
    const Clock::time_point deadline_;

    std::mutex mu_;
    std::condition_variable changed_;
    BodyPhase phase_ = BodyPhase::kAwaitingHead;
    ResponseHead head_;
    std::string buffer_;  // received, not yet read
    std::size_t read_from_ = 0;
    bool paused_ = false;  // the transport stopped taking body bytes until the caller reads
    bool reader_waiting_ = false;
    std::optional<tunegrab::Error> failure_;
    bool transient_failure_ = false;
    bool no_server_ = false;
    bool released_ = false;
    const Sink* sink_ = nullptr;          // while a caller waits in Deliver
    const DirectFile* direct_ = nullptr;  // likewise
    // From the head: the rest of the body may go straight into a file.
    bool direct_possible_ = false;
    std::optional<std::chrono::seconds> stall_limit_;
    int handed_socket_ = -1;  // ours, the connection's duplicate, while kHandedOver
    std::int64_t delivered_ = 0;
    // The caller in Deliver is woken once this many were delivered.
    std::int64_t wake_caller_at_ = std::numeric_limits<std::int64_t>::max();
};

// Owns the transport thread; stopping it fails every transfer still running.
class Transport {
public:
    explicit Transport(const TransportSettings& settings);
    ~Transport();
    Transport(const Transport&) = delete;
    Transport& operator=(const Transport&) = delete;

    // On the first thread with room for it, so that connections are reused
    // where they were made; a new thread where none has, and the least busy
    // where no other may be started. Fails only where there is no thread
    // and none can be started.
    tunegrab::Result<std::shared_ptr<TransferState>> Start(Outgoing outgoing);

private:
    struct Worker {
        std::shared_ptr<Loop> loop;
        std::thread thread;
    };

    const TransportSettings settings_;
    std::mutex mu_;
    std::vector<Worker> workers_;
};

}  // namespace detail
}  // namespace kite
