// ActiveTransfer: one exchange on the transport thread.

#include <charconv>

#include "kite/transport_parts.h"
#include "utils/ascii.h"

namespace kite::detail {
namespace {

std::string_view TrimLine(std::string_view line) {
    while (!line.empty() && (line.back() == '\r' || line.back() == '\n')) line.remove_suffix(1);
    return line;
}

std::string_view TrimBlanks(std::string_view text) {
    while (!text.empty() && (text.front() == ' ' || text.front() == '\t')) text.remove_prefix(1);
    while (!text.empty() && (text.back() == ' ' || text.back() == '\t')) text.remove_suffix(1);
    return text;
}

}  // namespace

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
        state_->Enter(BodyPhase::kUnread);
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
            if ((state.phase_ == BodyPhase::kUnread && buffered > 0) || buffered >= kPauseAbove) {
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
            state_->Enter(BodyPhase::kEnded);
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
        state_->Enter(BodyPhase::kEnded);
        if (!state_->failure_) {
            state_->failure_ = std::move(error);
            state_->transient_failure_ = transient;
        }
    }
    state_->changed_.notify_all();
}

}  // namespace kite::detail
