#include "kite/transport.h"

#include <arpa/inet.h>
#include <curl/curl.h>
#include <fcntl.h>
#include <fmt/format.h>
#include <netinet/in.h>
#include <pthread.h>
#include <sys/socket.h>
#include <unistd.h>

#include <algorithm>
#include <atomic>
#include <charconv>
#include <cstring>
#include <deque>
#include <limits>
#include <map>
#include <optional>
#include <set>
#include <string>
#include <thread>

#include "kite/inflate.h"
#include "kite/splice.h"
#include "utils/ascii.h"

namespace kite::detail {
namespace {

using tunegrab::Error;

// Body bytes buffered per transfer before the transport pauses it.
constexpr std::size_t kPauseAbove = 1 << 20;
// Once paused, the transfer goes on when the caller has read down to this.
constexpr std::size_t kResumeBelow = 512 << 10;
// A waiting reader is woken once this much has come in (or the body ended):
// waking it for every network read would cost more than the copying.
constexpr std::size_t kWakeReaderAbove = 512 << 10;
// ... and takes what there is after this long anyway, so that a slow
// stream still shows progress.
constexpr std::chrono::milliseconds kReaderPatience{50};
// What one network chunk of a compressed body may decode to; far more than
// real bodies ever do, far less than a decompression bomb.
constexpr std::size_t kMaxExpansion = 16 << 20;
// How often the transport looks for transfers past their stall limit.
constexpr std::chrono::milliseconds kStallCheckEvery{250};

// libcurl's process-wide set-up; its failure, if any, fails every transfer.
const std::optional<Error>& InitialiseCurlOnce() {
    static const std::optional<Error> failure = []() -> std::optional<Error> {
        if (const CURLcode code = curl_global_init(CURL_GLOBAL_DEFAULT); code != CURLE_OK) {
            return Error(fmt::format("libcurl set-up: {}", curl_easy_strerror(code)));
        }
        return std::nullopt;
    }();
    return failure;
}

std::string_view TrimLine(std::string_view line) {
    while (!line.empty() && (line.back() == '\r' || line.back() == '\n')) line.remove_suffix(1);
    return line;
}

std::string_view TrimBlanks(std::string_view text) {
    while (!text.empty() && (text.front() == ' ' || text.front() == '\t')) text.remove_prefix(1);
    while (!text.empty() && (text.back() == ' ' || text.back() == '\t')) text.remove_suffix(1);
    return text;
}

// The numeric address and port of a socket's end, as libcurl names them.
std::optional<std::pair<std::string, long>> EndOf(int socket, bool peer) {
    sockaddr_storage address{};
    socklen_t size = sizeof address;
    auto* raw = reinterpret_cast<sockaddr*>(&address);
    if ((peer ? ::getpeername(socket, raw, &size) : ::getsockname(socket, raw, &size)) != 0) {
        return std::nullopt;
    }
    char text[INET6_ADDRSTRLEN] = {};
    if (address.ss_family == AF_INET) {
        const auto& v4 = reinterpret_cast<const sockaddr_in&>(address);
        if (::inet_ntop(AF_INET, &v4.sin_addr, text, sizeof text) == nullptr) return std::nullopt;
        return std::pair{std::string(text), static_cast<long>(ntohs(v4.sin_port))};
    }
    if (address.ss_family == AF_INET6) {
        const auto& v6 = reinterpret_cast<const sockaddr_in6&>(address);
        if (::inet_ntop(AF_INET6, &v6.sin6_addr, text, sizeof text) == nullptr) return std::nullopt;
        return std::pair{std::string(text), static_cast<long>(ntohs(v6.sin6_port))};
    }
    return std::nullopt;
}

}  // namespace

// One exchange as libcurl runs it. Lives on the transport thread only.
class ActiveTransfer {
public:
    // Counted among its loop's transfers for as long as it lives.
    ActiveTransfer(std::shared_ptr<TransferState> state, Outgoing outgoing,
                   std::atomic<int>& running)
        : state_(std::move(state)),
          outgoing_(std::move(outgoing)),
          easy_(curl_easy_init()),
          running_(running) {
        ++running_;
    }
    ~ActiveTransfer() {
        if (easy_ != nullptr) curl_easy_cleanup(easy_);
        curl_slist_free_all(header_list_);
        --running_;
    }
    ActiveTransfer(const ActiveTransfer&) = delete;
    ActiveTransfer& operator=(const ActiveTransfer&) = delete;

    CURL* easy() const { return easy_; }
    const std::shared_ptr<TransferState>& state() const { return state_; }

    // Applies every option; the first that libcurl refuses is the error.
    tunegrab::Result<> Configure(const TransportSettings& settings, CURLSH* share, Loop* loop);

    // Whether the transfer has a stall limit and got nothing for that long,
    // not counting time it spent paused for its reader.
    bool Stalled(Clock::time_point now);
    // The failure of a limit that ran out, naming it and the phase.
    Error TimedOut();
    // The transfer ended, well or not.
    void Finish(CURLcode result);
    void Fail(Error error, bool transient = false);

private:
    friend class Loop;

    template <class T>
    void Set(CURLoption option, T value) {
        if (configure_failure_ == CURLE_OK)
            configure_failure_ = curl_easy_setopt(easy_, option, value);
    }

    static size_t OnHeader(char* data, size_t size, size_t count, void* self);
    static size_t OnBody(char* data, size_t size, size_t count, void* self);
    // Hands the bytes to the state's sink, decoded where they come
    // compressed; false when that failed. The state's lock is held.
    bool Deliver(std::string_view bytes);
    void HeadComplete();

    std::shared_ptr<TransferState> state_;
    Outgoing outgoing_;
    CURL* easy_;
    std::atomic<int>& running_;
    curl_slist* header_list_ = nullptr;
    CURLcode configure_failure_ = CURLE_OK;
    char error_buffer_[CURL_ERROR_SIZE] = {};
    Clock::time_point last_progress_ = Clock::now();
    std::optional<Inflater> inflater_;   // for a body we asked to have compressed
    std::optional<Error> body_failure_;  // this side's, that ended the transfer
    ResponseHead pending_head_;          // the head being received
    std::string last_header_;            // its last header's name, for folded lines
    bool head_delivered_ = false;
};

// The transport thread and what callers hand to it.
class Loop {
public:
    explicit Loop(const TransportSettings& settings);
    ~Loop();

    void Run();
    void Stop();
    // Queues the exchange; a transport that stopped fails it at once.
    void Add(std::unique_ptr<ActiveTransfer> transfer);
    void Resume(TransferState* state);
    void Remove(TransferState* state);
    // Asks for the transfer's connection, to move the rest of its body into
    // the caller's direct file (see DirectFile).
    void HandOver(TransferState* state);

    // The sockets of this loop's connections, known as libcurl makes and
    // closes them: a transfer's connection is found among them by its ends.
    static curl_socket_t OpenSocket(void* self, curlsocktype purpose, curl_sockaddr* address);
    static int CloseSocket(void* self, curl_socket_t socket);

    // Transfers handed to this loop and not yet ended.
    std::atomic<int> running{0};

private:
    struct Command {
        enum Kind { kAdd, kResume, kRemove, kHandOver } kind;
        std::unique_ptr<ActiveTransfer> transfer;
        TransferState* state = nullptr;
    };

    void Post(Command command);
    void Execute(Command& command);
    void Complete(CURL* easy, CURLcode result);
    // Ends every running transfer with the error: the multi handle failed.
    void FailAll(const Error& error);
    // Ends the transfers that went past their stall limit.
    void FailStalled();
    void Detach(CURL* easy);
    // Lets libcurl go of the transfer and gives its caller a descriptor of
    // its connection of its own, once the sink's file is ready for it.
    void HandOverNow(ActiveTransfer& transfer);
    // The transfer's connection among sockets_; -1 when not known for sure.
    int FindSocket(CURL* easy) const;
    // Makes the transport thread look at its commands now rather than at
    // its next poll (within a second), which is all a failed wake-up costs.
    void Wake();

    const TransportSettings settings_;
    CURLM* multi_ = nullptr;
    CURLSH* share_ = nullptr;
    // Why no transfer can run, when setting up libcurl failed.
    std::optional<Error> setup_failure_;

    std::mutex mu_;
    std::deque<Command> commands_;
    bool stopping_ = false;

    // Touched by the transport thread only.
    std::map<TransferState*, std::unique_ptr<ActiveTransfer>> active_;
    std::set<curl_socket_t> sockets_;
    Clock::time_point next_stall_check_ = Clock::now();
};

tunegrab::Result<> ActiveTransfer::Configure(const TransportSettings& settings, CURLSH* share,
                                             Loop* loop) {
    if (easy_ == nullptr) return std::unexpected(Error("out of memory"));
    Set(CURLOPT_SHARE, share);
    Set(CURLOPT_OPENSOCKETFUNCTION, &Loop::OpenSocket);
    Set(CURLOPT_OPENSOCKETDATA, static_cast<void*>(loop));
    Set(CURLOPT_CLOSESOCKETFUNCTION, &Loop::CloseSocket);
    Set(CURLOPT_CLOSESOCKETDATA, static_cast<void*>(loop));
    Set(CURLOPT_PRIVATE, static_cast<void*>(this));
    Set(CURLOPT_ERRORBUFFER, error_buffer_);
    Set(CURLOPT_NOSIGNAL, 1L);
    Set(CURLOPT_URL, outgoing_.url.c_str());
    Set(CURLOPT_PROTOCOLS_STR, "http,https");
    Set(CURLOPT_HTTP_VERSION, static_cast<long>(CURL_HTTP_VERSION_1_1));
    Set(CURLOPT_FOLLOWLOCATION, 0L);  // the client follows redirects itself
    Set(CURLOPT_CONNECTTIMEOUT_MS, static_cast<long>(settings.connect_timeout.count()));
    Set(CURLOPT_TCP_KEEPALIVE, 1L);
    Set(CURLOPT_TCP_KEEPIDLE, static_cast<long>(settings.keep_alive.count()));
    Set(CURLOPT_TCP_KEEPINTVL, static_cast<long>(settings.keep_alive.count()));
    Set(CURLOPT_MAXAGE_CONN, static_cast<long>(settings.idle_connection_timeout.count()));
    Set(CURLOPT_EXPECT_100_TIMEOUT_MS, static_cast<long>(settings.expect_continue_timeout.count()));
    Set(CURLOPT_SUPPRESS_CONNECT_HEADERS, 1L);
    Set(CURLOPT_PROXY, outgoing_.proxy.c_str());
    Set(CURLOPT_NOPROXY, outgoing_.no_proxy.empty() ? nullptr : outgoing_.no_proxy.c_str());
    if (!outgoing_.ca_file.empty() || !outgoing_.ca_path.empty()) {
        // A trust store named in the environment replaces the system's.
        Set(CURLOPT_CAINFO, outgoing_.ca_file.empty() ? nullptr : outgoing_.ca_file.c_str());
        Set(CURLOPT_CAPATH, outgoing_.ca_path.empty() ? nullptr : outgoing_.ca_path.c_str());
    }
    // A stall limit is watched by the loop (see Stalled); libcurl's own
    // low-speed check averages over seconds and would let it run over.
    if (!outgoing_.stall_limit) {
        const auto left = std::chrono::duration_cast<std::chrono::milliseconds>(outgoing_.deadline -
                                                                                Clock::now());
        Set(CURLOPT_TIMEOUT_MS, static_cast<long>(std::max<std::int64_t>(left.count(), 1)));
    }
    // The body is decoded here rather than by libcurl, which takes a gzip
    // stream that stops early for a complete body.
    Set(CURLOPT_HTTP_CONTENT_DECODING, 0L);
    if (outgoing_.decode_content) outgoing_.header_lines.push_back("Accept-Encoding: gzip");

    const std::string& method = outgoing_.method;
    if (method == "HEAD") {
        Set(CURLOPT_NOBODY, 1L);
    } else if (method == "GET" && !outgoing_.body) {
        Set(CURLOPT_HTTPGET, 1L);
    } else {
        if (method != "POST") Set(CURLOPT_CUSTOMREQUEST, method.c_str());
        if (outgoing_.body) {
            Set(CURLOPT_POSTFIELDSIZE_LARGE, static_cast<curl_off_t>(outgoing_.body->size()));
            Set(CURLOPT_POSTFIELDS, outgoing_.body->data());
        } else if (method == "POST") {
            Set(CURLOPT_POSTFIELDSIZE_LARGE, curl_off_t{0});
            Set(CURLOPT_POSTFIELDS, "");
        }
    }
    for (const std::string& line : outgoing_.header_lines) {
        curl_slist* extended = curl_slist_append(header_list_, line.c_str());
        if (extended == nullptr) return std::unexpected(Error("out of memory"));
        header_list_ = extended;
    }
    Set(CURLOPT_HTTPHEADER, header_list_);
    Set(CURLOPT_HEADERFUNCTION, &ActiveTransfer::OnHeader);
    Set(CURLOPT_HEADERDATA, static_cast<void*>(this));
    Set(CURLOPT_WRITEFUNCTION, &ActiveTransfer::OnBody);
    Set(CURLOPT_WRITEDATA, static_cast<void*>(this));
    Set(CURLOPT_BUFFERSIZE, settings.receive_buffer_bytes);
    if (configure_failure_ != CURLE_OK) {
        return std::unexpected(Error(curl_easy_strerror(configure_failure_)));
    }
    return {};
}

bool ActiveTransfer::Stalled(Clock::time_point now) {
    if (!outgoing_.stall_limit) return false;
    {
        std::lock_guard lock(state_->mu_);
        if (state_->paused_) last_progress_ = now;
    }
    return now - last_progress_ >= *outgoing_.stall_limit;
}

size_t ActiveTransfer::OnHeader(char* data, size_t size, size_t count, void* self) {
    // Header lines are no progress: a head that dribbles in, a line every
    // second or one "100 Continue" after another, must still be whole
    // within the stall limit of the request's start. Only body bytes count.
    auto& transfer = *static_cast<ActiveTransfer*>(self);
    const std::string_view line = TrimLine(std::string_view(data, size * count));
    ResponseHead& head = transfer.pending_head_;
    if (line.starts_with("HTTP/")) {
        // A new answer begins: an interim one (100 Continue) or the final one.
        head = ResponseHead{};
        const std::size_t code_start = line.find(' ');
        if (code_start != std::string_view::npos) {
            head.status = TrimBlanks(line.substr(code_start + 1));
            std::from_chars(head.status.data(), head.status.data() + head.status.size(),
                            head.status_code);
        }
    } else if (line.empty()) {
        if (head.status_code >= 200 && !transfer.head_delivered_) transfer.HeadComplete();
    } else if (line.front() == ' ' || line.front() == '\t') {
        // An obsolete folded line continues the previous header's value.
        if (!transfer.last_header_.empty()) {
            auto values = head.header.Values(transfer.last_header_);
            values.back() += ' ' + std::string(TrimBlanks(line));
            head.header.Set(transfer.last_header_, std::move(values));
        }
    } else if (const std::size_t colon = line.find(':'); colon != std::string_view::npos) {
        transfer.last_header_ = CanonicalHeaderKey(TrimBlanks(line.substr(0, colon)));
        head.header.Add(transfer.last_header_, std::string(TrimBlanks(line.substr(colon + 1))));
    }
    return size * count;
}

void ActiveTransfer::HeadComplete() {
    ResponseHead& head = pending_head_;
    const std::string encoding = head.header.Get("Content-Encoding");
    if (outgoing_.decode_content && !encoding.empty() && encoding != "identity") {
        // The body is handed on decoded, and its length is nobody's word. An
        // encoding we did not ask for cannot be read.
        inflater_ = Inflater::For(encoding);
        if (!inflater_) body_failure_ = Error("unsupported content encoding \"" + encoding + "\"");
        head.header.Del("Content-Encoding");
        head.header.Del("Content-Length");
        head.uncompressed = true;
    } else if (head.header.Has("Transfer-Encoding")) {
        // Chunked framing wins over a Content-Length beside it (RFC 9112,
        // 6.3): the length is nobody's word.
        head.header.Del("Content-Length");
    } else if (const std::string length = head.header.Get("Content-Length"); !length.empty()) {
        std::int64_t parsed = -1;
        const auto [end, failure] =
            std::from_chars(length.data(), length.data() + length.size(), parsed);
        if (failure == std::errc() && end == length.data() + length.size() && parsed >= 0) {
            head.content_length = parsed;
        }
    }
    head_delivered_ = true;
    // A plain answer of a known length on a connection of its own bytes (no
    // TLS on the way) may go to a file straight from it: none of its bytes
    // need to pass through this process.
    const char* scheme = nullptr;
    const bool direct_possible =
        outgoing_.method == "GET" && !inflater_ && head.status_code / 100 == 2 &&
        head.content_length > 0 && !head.header.Has("Transfer-Encoding") &&
        curl_easy_getinfo(easy_, CURLINFO_SCHEME, &scheme) == CURLE_OK && scheme != nullptr &&
        tunegrab::utils::EqualFoldAscii(scheme, "http") &&
        !tunegrab::utils::EqualFoldAscii(std::string_view(outgoing_.proxy).substr(0, 5), "https");
    {
        std::lock_guard lock(state_->mu_);
        state_->direct_possible_ = direct_possible;
        state_->stall_limit_ = outgoing_.stall_limit;
        state_->head_ = std::move(head);
        state_->head_ready_ = true;
    }
    state_->changed_.notify_all();
}

size_t ActiveTransfer::OnBody(char* data, size_t size, size_t count, void* self) {
    auto& transfer = *static_cast<ActiveTransfer*>(self);
    const size_t bytes = size * count;
    TransferState& state = *transfer.state_;
    bool paused = false;
    bool wake = false;
    {
        std::lock_guard lock(state.mu_);
        if (state.released_) return 0;  // nobody reads any more: abort
        if (state.sink_ != nullptr) {
            transfer.last_progress_ = Clock::now();
            if (!transfer.Deliver(std::string_view(data, bytes))) return 0;
            wake = state.delivered_ >= state.wake_caller_at_;
        } else {
            const std::size_t buffered = state.buffer_.size() - state.read_from_;
            // A body that its caller has not begun to read waits for it after
            // its first chunk: most answers are that one chunk, which then
            // ends with the head, and a caller that has the body go straight
            // into a file finds no more than one chunk held.
            if ((!state.reading_ && buffered > 0) || buffered >= kPauseAbove) {
                // libcurl keeps this chunk and hands it over again after resuming.
                state.paused_ = paused = wake = true;
            } else {
                transfer.last_progress_ = Clock::now();
                if (state.read_from_ > 0 && state.read_from_ >= buffered) {
                    state.buffer_.erase(0, state.read_from_);
                    state.read_from_ = 0;
                }
                if (transfer.body_failure_) return 0;  // ends the transfer with it
                if (transfer.inflater_) {
                    if (auto fed = transfer.inflater_->Feed(std::string_view(data, bytes),
                                                            state.buffer_, kMaxExpansion);
                        !fed) {
                        transfer.body_failure_ = fed.error();
                        return 0;
                    }
                } else {
                    state.buffer_.append(data, bytes);
                }
                wake = state.reader_waiting_ &&
                       state.buffer_.size() - state.read_from_ >= kWakeReaderAbove;
            }
        }
    }
    if (wake) state.changed_.notify_all();
    return paused ? CURL_WRITEFUNC_PAUSE : bytes;
}

bool ActiveTransfer::Deliver(std::string_view bytes) {
    TransferState& state = *state_;
    if (body_failure_) return false;
    std::string_view chunk = bytes;
    if (inflater_) {
        // The buffer is empty while there is a sink: Deliver emptied it.
        if (auto fed = inflater_->Feed(bytes, state.buffer_, kMaxExpansion); !fed) {
            body_failure_ = fed.error();
            return false;
        }
        chunk = state.buffer_;
    }
    if (!chunk.empty()) {
        if (auto accepted = (*state.sink_)(chunk); !accepted) {
            body_failure_ = accepted.error();
            return false;
        }
        state.delivered_ += static_cast<std::int64_t>(chunk.size());
    }
    state.buffer_.clear();
    return true;
}

void ActiveTransfer::Finish(CURLcode result) {
    if (body_failure_) {
        Fail(*body_failure_);
        return;
    }
    if (result == CURLE_OK && inflater_ && !inflater_->Ended()) {
        // Cut short on the way, whatever the framing said.
        Fail(Error("the compressed body ended before its end"), true);
        return;
    }
    if (result == CURLE_OK) {
        {
            std::lock_guard lock(state_->mu_);
            state_->finished_ = true;
        }
        state_->changed_.notify_all();
        return;
    }
    const std::string detail =
        error_buffer_[0] != '\0' ? std::string(error_buffer_) : curl_easy_strerror(result);
    // Passing failures of the connection; a refusal of the server's
    // certificate or of an address is not one.
    bool transient = false;
    switch (result) {
        case CURLE_COULDNT_CONNECT:
        case CURLE_OPERATION_TIMEDOUT:
        case CURLE_SEND_ERROR:
        case CURLE_RECV_ERROR:
        case CURLE_GOT_NOTHING:
        case CURLE_PARTIAL_FILE:
        case CURLE_HTTP2:
        case CURLE_HTTP2_STREAM:
            transient = true;
            break;
        default:
            break;
    }
    if (result == CURLE_COULDNT_RESOLVE_HOST || result == CURLE_COULDNT_RESOLVE_PROXY ||
        result == CURLE_COULDNT_CONNECT) {
        std::lock_guard lock(state_->mu_);
        state_->no_server_ = true;
    }
    if (result == CURLE_OPERATION_TIMEDOUT) {
        Fail(TimedOut(), transient);
    } else if (result == CURLE_OUT_OF_MEMORY && !head_delivered_) {
        // What libcurl says of a header line past its 100 KB: not memory.
        Fail(Error("the answer's head holds a header larger than the 100 KB taken"));
    } else if (result == CURLE_SSL_CACERT_BADFILE) {
        // Nothing over TLS can work until the trust store is there; say which
        // one is missing and how it comes back.
        const bool named = !outgoing_.ca_file.empty() || !outgoing_.ca_path.empty();
        Fail(Error(fmt::format("{}: {}", detail,
                               named ? "the trust store that SSL_CERT_FILE or SSL_CERT_DIR "
                                       "names cannot be read"
                                     : "the system's certificate store is missing: install "
                                       "ca-certificates")));
    } else {
        Fail(Error(detail), transient);
    }
}

// Which limit ran out, and in which phase: a connection that was never made,
// an answer that did not come, a body that stopped.
Error ActiveTransfer::TimedOut() {
    const std::string_view phase = head_delivered_ ? "reading the body" : "awaiting the answer";
    if (outgoing_.stall_limit) {
        return TransferState::StallLimitPassed(*outgoing_.stall_limit, phase);
    }
    curl_off_t connected_after = 0;
    const bool known =
        curl_easy_getinfo(easy_, CURLINFO_CONNECT_TIME_T, &connected_after) == CURLE_OK;
    if (known && connected_after == 0 && Clock::now() < outgoing_.deadline) {
        return Error("connect time-out passed while connecting");
    }
    return TransferState::TimedOut(phase);
}

void ActiveTransfer::Fail(Error error, bool transient) {
    {
        std::lock_guard lock(state_->mu_);
        state_->finished_ = true;
        if (!state_->failure_) {
            state_->failure_ = std::move(error);
            state_->transient_failure_ = transient;
        }
    }
    state_->changed_.notify_all();
}

Error TransferState::TimedOut(std::string_view phase) {
    return Error(fmt::format("overall time-out passed while {}", phase));
}

Error TransferState::StallLimitPassed(std::chrono::seconds limit, std::string_view phase) {
    return Error(
        fmt::format("stall limit passed: no data for {} s while {}", limit.count(), phase));
}

bool TransferState::FoundNoServer() {
    std::lock_guard lock(mu_);
    return no_server_;
}

bool TransferState::FailedTransiently() {
    std::lock_guard lock(mu_);
    return transient_failure_;
}

tunegrab::Result<ResponseHead> TransferState::AwaitHead() {
    std::unique_lock lock(mu_);
    const bool in_time =
        changed_.wait_until(lock, deadline_, [&] { return head_ready_ || finished_; });
    if (head_ready_) return head_;
    if (failure_) return std::unexpected(*failure_);
    transient_failure_ = true;
    if (!in_time) return std::unexpected(TimedOut("awaiting the answer"));
    return std::unexpected(tunegrab::Error("connection closed before an answer arrived"));
}

tunegrab::Result<bool> TransferState::AwaitBody(std::unique_lock<std::mutex>& lock) {
    if (released_) return std::unexpected(tunegrab::Error("read of a closed body"));
    if (!reading_) {
        reading_ = true;
        ResumeIfDrained(lock);
        lock.lock();
    }
    for (;;) {
        const auto patience = std::min(deadline_, Clock::now() + kReaderPatience);
        reader_waiting_ = true;
        changed_.wait_until(lock, patience, [&] {
            return buffer_.size() - read_from_ >= kWakeReaderAbove || finished_ || paused_;
        });
        reader_waiting_ = false;
        if (read_from_ < buffer_.size()) return true;
        if (failure_) return std::unexpected(*failure_);
        if (finished_) return false;
        if (Clock::now() >= deadline_) break;
    }
    // The deadline passed, also when the transfer is paused because the
    // caller was the slow one.
    failure_ = TimedOut("reading the body");
    lock.unlock();
    loop_->Remove(this);
    lock.lock();
    return std::unexpected(*failure_);
}

void TransferState::ResumeIfDrained(std::unique_lock<std::mutex>& lock) {
    const bool resume = paused_ && buffer_.size() - read_from_ <= kResumeBelow;
    if (resume) paused_ = false;
    lock.unlock();
    if (resume) loop_->Resume(this);
}

tunegrab::Result<std::size_t> TransferState::Read(std::span<char> buffer) {
    std::unique_lock lock(mu_);
    auto ready = AwaitBody(lock);
    if (!ready) return std::unexpected(ready.error());
    if (!*ready) return std::size_t{0};
    const std::size_t taken = std::min(buffer_.size() - read_from_, buffer.size());
    std::memcpy(buffer.data(), buffer_.data() + read_from_, taken);
    read_from_ += taken;
    ResumeIfDrained(lock);
    return taken;
}

tunegrab::Result<std::string> TransferState::TakeAvailable(std::string spare) {
    spare.clear();
    std::unique_lock lock(mu_);
    auto ready = AwaitBody(lock);
    if (!ready) return std::unexpected(ready.error());
    if (!*ready) return spare;
    if (read_from_ == 0) {
        std::swap(spare, buffer_);
    } else {
        spare.assign(buffer_, read_from_);
        buffer_.clear();
        read_from_ = 0;
    }
    ResumeIfDrained(lock);
    return spare;
}

tunegrab::Result<std::int64_t> TransferState::Deliver(const Sink& sink, const Meanwhile& meanwhile,
                                                      const DirectFile* direct) {
    std::unique_lock lock(mu_);
    if (released_ || sink_ != nullptr) {
        return std::unexpected(tunegrab::Error("read of a closed body"));
    }
    // What came before there was a sink goes to it from here.
    if (read_from_ < buffer_.size()) {
        const std::string_view held = std::string_view(buffer_).substr(read_from_);
        if (auto accepted = sink(held); !accepted) return std::unexpected(accepted.error());
        delivered_ += static_cast<std::int64_t>(held.size());
    }
    buffer_.clear();
    buffer_.shrink_to_fit();
    read_from_ = 0;
    sink_ = &sink;
    direct_ = direct;
    reading_ = true;
    if (paused_) {
        paused_ = false;
        lock.unlock();
        loop_->Resume(this);
        lock.lock();
    }
    // Asked again each time the caller wakes, until the sink's file is ready.
    const auto hand_over = [&] {
        if (direct_ == nullptr || !direct_possible_ || handing_over_ || finished_) return;
        handing_over_ = true;
        lock.unlock();
        loop_->HandOver(this);
        lock.lock();
    };
    hand_over();
    // Woken by the end, and where there is work to do meanwhile, each time
    // it is due; a deadline far off (a transfer with a stall limit has none)
    // is waited for a second at a time.
    constexpr std::int64_t kNever = std::numeric_limits<std::int64_t>::max();
    const auto due = [&] { return meanwhile.every > 0 ? delivered_ + meanwhile.every : kNever; };
    wake_caller_at_ = due();
    while (!finished_ && handed_socket_ < 0 && Clock::now() < deadline_) {
        changed_.wait_until(lock, std::min(deadline_, Clock::now() + std::chrono::seconds(1)), [&] {
            return finished_ || handed_socket_ >= 0 || delivered_ >= wake_caller_at_;
        });
        if (!finished_ && handed_socket_ < 0 && delivered_ >= wake_caller_at_) {
            wake_caller_at_ = due();
            lock.unlock();
            meanwhile.work();
            lock.lock();
            hand_over();
        }
    }
    wake_caller_at_ = kNever;
    if (handed_socket_ >= 0) return MoveRest(lock, meanwhile);
    sink_ = nullptr;
    direct_ = nullptr;
    if (failure_) return std::unexpected(*failure_);
    if (finished_) return delivered_;
    failure_ = TimedOut("reading the body");
    const tunegrab::Error timed_out = *failure_;
    lock.unlock();
    loop_->Remove(this);
    return std::unexpected(timed_out);
}

tunegrab::Result<std::int64_t> TransferState::MoveRest(std::unique_lock<std::mutex>& lock,
                                                       const Meanwhile& meanwhile) {
    // The transport hands the sink nothing more: what is left of the body
    // is all on the connection, and this thread's to move.
    const int socket = handed_socket_;
    const std::int64_t left = head_.content_length - delivered_;
    const SpliceLimits limits{deadline_, stall_limit_};
    const DirectFile& direct = *direct_;
    lock.unlock();
    std::expected<std::int64_t, SpliceFailure> moved = 0;
    if (left > 0) {
        moved = SpliceBody(socket, left, limits, direct.take, meanwhile.work, meanwhile.every);
    }
    ::close(socket);
    lock.lock();
    handed_socket_ = -1;
    sink_ = nullptr;
    direct_ = nullptr;
    if (moved) {
        delivered_ += *moved;
    } else if (!failure_) {
        const SpliceFailure& why = moved.error();
        switch (why.kind) {
            case SpliceFailure::kStalled:
                failure_ = StallLimitPassed(*stall_limit_, "reading the body");
                break;
            case SpliceFailure::kTimedOut:
                failure_ = TimedOut("reading the body");
                break;
            default:
                failure_ = why.error;
                break;
        }
        transient_failure_ = why.kind != SpliceFailure::kTaker;
    }
    finished_ = true;
    if (failure_) return std::unexpected(*failure_);
    return delivered_;
}

void TransferState::Release() {
    {
        std::lock_guard lock(mu_);
        if (released_) return;
        released_ = true;
        buffer_.clear();
        buffer_.shrink_to_fit();
        read_from_ = 0;
        // An ended transfer has left its thread already: no need to wake it.
        if (finished_) return;
    }
    loop_->Remove(this);
}

Loop::Loop(const TransportSettings& settings) : settings_(settings) {
    if (const auto& failure = InitialiseCurlOnce()) {
        setup_failure_ = failure;
        return;
    }
    multi_ = curl_multi_init();
    share_ = curl_share_init();
    if (multi_ == nullptr || share_ == nullptr) {
        setup_failure_ = Error("libcurl set-up: out of memory");
        return;
    }
    // Used from the transport thread alone, so it needs no locks.
    if (const CURLSHcode code =
            curl_share_setopt(share_, CURLSHOPT_SHARE, CURL_LOCK_DATA_SSL_SESSION);
        code != CURLSHE_OK) {
        setup_failure_ = Error(fmt::format("libcurl set-up: {}", curl_share_strerror(code)));
        return;
    }
    if (const CURLMcode code =
            curl_multi_setopt(multi_, CURLMOPT_MAXCONNECTS, settings_.max_idle_connections);
        code != CURLM_OK) {
        setup_failure_ = Error(fmt::format("libcurl set-up: {}", curl_multi_strerror(code)));
    }
}

Loop::~Loop() {
    active_.clear();
    if (multi_ != nullptr) curl_multi_cleanup(multi_);
    if (share_ != nullptr) curl_share_cleanup(share_);
}

void Loop::Post(Command command) {
    {
        std::lock_guard lock(mu_);
        if (stopping_) {
            if (command.kind == Command::kAdd) {
                command.transfer->Fail(Error("the client is closed"));
            }
            return;
        }
        commands_.push_back(std::move(command));
    }
    Wake();
}

void Loop::Wake() {
    // Its failure is left alone on purpose: see the declaration.
    if (multi_ != nullptr) static_cast<void>(curl_multi_wakeup(multi_));
}

void Loop::Add(std::unique_ptr<ActiveTransfer> transfer) {
    Post({Command::kAdd, std::move(transfer), nullptr});
}

void Loop::Resume(TransferState* state) { Post({Command::kResume, nullptr, state}); }

void Loop::Remove(TransferState* state) { Post({Command::kRemove, nullptr, state}); }

void Loop::HandOver(TransferState* state) { Post({Command::kHandOver, nullptr, state}); }

curl_socket_t Loop::OpenSocket(void* self, curlsocktype, curl_sockaddr* address) {
    const curl_socket_t socket =
        ::socket(address->family, address->socktype | SOCK_CLOEXEC, address->protocol);
    if (socket != CURL_SOCKET_BAD) static_cast<Loop*>(self)->sockets_.insert(socket);
    return socket;
}

int Loop::CloseSocket(void* self, curl_socket_t socket) {
    static_cast<Loop*>(self)->sockets_.erase(socket);
    return ::close(socket);
}

int Loop::FindSocket(CURL* easy) const {
    long local_port = 0;
    long peer_port = 0;
    char* peer_address = nullptr;
    if (curl_easy_getinfo(easy, CURLINFO_LOCAL_PORT, &local_port) != CURLE_OK ||
        curl_easy_getinfo(easy, CURLINFO_PRIMARY_PORT, &peer_port) != CURLE_OK ||
        curl_easy_getinfo(easy, CURLINFO_PRIMARY_IP, &peer_address) != CURLE_OK ||
        peer_address == nullptr) {
        return -1;
    }
    int found = -1;
    for (const curl_socket_t socket : sockets_) {
        const auto local = EndOf(socket, false);
        const auto peer = EndOf(socket, true);
        if (!local || !peer || local->second != local_port || peer->second != peer_port ||
            peer->first != peer_address) {
            continue;
        }
        if (found >= 0) return -1;  // two alike: neither is known to be it
        found = socket;
    }
    return found;
}

void Loop::HandOverNow(ActiveTransfer& transfer) {
    TransferState& state = *transfer.state();
    // Every body byte that libcurl took from the connection reached the
    // sink: with a sink it pauses at none, and a chunk it was paused at
    // before the sink came it handed over when resumed.
    curl_off_t taken = -1;
    const bool known =
        curl_easy_getinfo(transfer.easy(), CURLINFO_SIZE_DOWNLOAD_T, &taken) == CURLE_OK;
    std::optional<Error> failure;
    {
        std::lock_guard lock(state.mu_);
        state.handing_over_ = false;
        if (state.finished_ || state.direct_ == nullptr) return;
        if (!known || taken != state.delivered_) {
            state.direct_possible_ = false;  // the sink takes it all
            return;
        }
        // Asked here, where the sink runs: nothing is handed to it meanwhile.
        auto ready = state.direct_->ready();
        if (!ready) {
            failure = ready.error();
        } else if (!*ready) {
            return;  // asked again when its caller wakes next
        }
    }
    if (failure) {
        Detach(transfer.easy());
        transfer.Fail(*failure);
        active_.erase(&state);
        return;
    }
    const int socket = FindSocket(transfer.easy());
    const int own = socket >= 0 ? ::fcntl(socket, F_DUPFD_CLOEXEC, 0) : -1;
    if (own < 0) {
        std::lock_guard lock(state.mu_);
        state.direct_possible_ = false;
        return;
    }
    // libcurl lets the transfer go and closes its own descriptor of the
    // connection, which it would read again even paused; ours stays open.
    const std::shared_ptr<TransferState> kept = transfer.state();  // past the erase
    Detach(transfer.easy());
    active_.erase(&state);
    {
        std::lock_guard lock(state.mu_);
        if (state.direct_ != nullptr) {
            state.handed_socket_ = own;
        } else {
            // Its caller gave up waiting meanwhile.
            ::close(own);
            state.finished_ = true;
            if (!state.failure_) state.failure_ = Error("the body was closed");
        }
    }
    state.changed_.notify_all();
}

void Loop::Stop() {
    {
        std::lock_guard lock(mu_);
        stopping_ = true;
    }
    Wake();
}

void Loop::Execute(Command& command) {
    switch (command.kind) {
        case Command::kAdd: {
            TransferState* state = command.transfer->state().get();
            if (setup_failure_) {
                command.transfer->Fail(*setup_failure_);
                return;
            }
            if (auto configured = command.transfer->Configure(settings_, share_, this);
                !configured) {
                command.transfer->Fail(configured.error());
                return;
            }
            if (const CURLMcode added = curl_multi_add_handle(multi_, command.transfer->easy());
                added != CURLM_OK) {
                command.transfer->Fail(Error(curl_multi_strerror(added)));
                return;
            }
            active_[state] = std::move(command.transfer);
            return;
        }
        case Command::kResume:
            if (const auto found = active_.find(command.state); found != active_.end()) {
                if (const CURLcode resumed = curl_easy_pause(found->second->easy(), CURLPAUSE_CONT);
                    resumed != CURLE_OK) {
                    // Resuming hands libcurl's held chunk over at once, so a
                    // failure of ours may end it here.
                    Detach(found->second->easy());
                    found->second->Finish(resumed);
                    active_.erase(found);
                }
            }
            return;
        case Command::kHandOver:
            if (const auto found = active_.find(command.state); found != active_.end()) {
                HandOverNow(*found->second);
            }
            return;
        case Command::kRemove:
            if (const auto found = active_.find(command.state); found != active_.end()) {
                Detach(found->second->easy());
                found->second->Fail(Error("the body was closed"));
                active_.erase(found);
            }
            return;
    }
}

void Loop::Complete(CURL* easy, CURLcode result) {
    void* owner = nullptr;
    const CURLcode found = curl_easy_getinfo(easy, CURLINFO_PRIVATE, &owner);
    Detach(easy);
    // Every handle added carries its transfer; one that does not is not ours.
    if (found != CURLE_OK || owner == nullptr) return;
    auto* transfer = static_cast<ActiveTransfer*>(owner);
    transfer->Finish(result);
    active_.erase(transfer->state().get());
}

void Loop::Detach(CURL* easy) {
    // It fails only for a handle that is not in the multi handle, which then
    // has nothing left to let go of, so its result is left alone on purpose.
    static_cast<void>(curl_multi_remove_handle(multi_, easy));
}

void Loop::FailAll(const Error& error) {
    for (auto& [state, transfer] : active_) {
        Detach(transfer->easy());
        transfer->Fail(error);
    }
    active_.clear();
}

void Loop::FailStalled() {
    // Limits are whole seconds: looking a few times a second is enough, and
    // keeps the check off the path of every chunk.
    const auto now = Clock::now();
    if (now < next_stall_check_) return;
    next_stall_check_ = now + kStallCheckEvery;
    for (auto it = active_.begin(); it != active_.end();) {
        ActiveTransfer& transfer = *it->second;
        if (!transfer.Stalled(now)) {
            ++it;
            continue;
        }
        Detach(transfer.easy());
        transfer.Fail(transfer.TimedOut(), true);
        it = active_.erase(it);
    }
}

void Loop::Run() {
    for (;;) {
        std::deque<Command> commands;
        {
            std::lock_guard lock(mu_);
            if (stopping_) break;
            commands.swap(commands_);
        }
        for (Command& command : commands) Execute(command);

        if (setup_failure_) {
            // Nothing can run; commands still come in and fail at once.
            std::unique_lock lock(mu_);
            if (stopping_) break;
            lock.unlock();
            std::this_thread::sleep_for(std::chrono::milliseconds(10));
            continue;
        }
        int running = 0;
        if (const CURLMcode code = curl_multi_perform(multi_, &running); code != CURLM_OK) {
            FailAll(Error(fmt::format("libcurl: {}", curl_multi_strerror(code))));
        }
        int queued = 0;
        while (CURLMsg* message = curl_multi_info_read(multi_, &queued)) {
            if (message->msg == CURLMSG_DONE) Complete(message->easy_handle, message->data.result);
        }
        FailStalled();
        if (const CURLMcode code = curl_multi_poll(multi_, nullptr, 0, 1000, nullptr);
            code != CURLM_OK) {
            FailAll(Error(fmt::format("libcurl: {}", curl_multi_strerror(code))));
            std::this_thread::sleep_for(std::chrono::milliseconds(10));  // no busy loop
        }
    }
    // Whatever still runs ends here, and its caller hears so.
    FailAll(Error("the client is closed"));
    std::lock_guard lock(mu_);
    for (Command& command : commands_) {
        if (command.kind == Command::kAdd) command.transfer->Fail(Error("the client is closed"));
    }
    commands_.clear();
}

Transport::Transport(const TransportSettings& settings) : settings_(settings) {}

Transport::~Transport() {
    for (Worker& worker : workers_) worker.loop->Stop();
    for (Worker& worker : workers_) worker.thread.join();
}

std::shared_ptr<TransferState> Transport::Start(Outgoing outgoing) {
    std::shared_ptr<Loop> loop;
    {
        std::lock_guard lock(mu_);
        for (const Worker& worker : workers_) {
            if (worker.loop->running < settings_.transfers_per_thread) {
                loop = worker.loop;
                break;
            }
        }
        if (!loop && static_cast<int>(workers_.size()) < std::max(settings_.most_threads, 1)) {
            loop = std::make_shared<Loop>(settings_);
            workers_.push_back({loop, std::thread([loop] {
                                    pthread_setname_np(pthread_self(), "kite-transport");
                                    loop->Run();
                                })});
        }
        if (!loop) {
            // Every thread is busy: the least busy takes it.
            loop = std::ranges::min_element(workers_, {}, [](const Worker& worker) {
                       return worker.loop->running.load();
                   })->loop;
        }
    }
    auto state = std::make_shared<TransferState>(loop, outgoing.deadline);
    loop->Add(std::make_unique<ActiveTransfer>(state, std::move(outgoing), loop->running));
    return state;
}

}  // namespace kite::detail
