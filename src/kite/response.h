// The answer to a request, carrying the first error met on the way, with
// status checks and readers that pass that first error on.
#pragma once

#include <cstdint>
#include <functional>
#include <memory>
#include <optional>
#include <span>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

#include "kite/body_sink.h"
#include "kite/cookie.h"
#include "kite/header.h"
#include "kite/transport.h"
#include "utils/error.h"

namespace kite {

class Client;

// The body of an answer as it arrives; read once. Dropping it, or closing
// it, releases the transfer behind it.
class BodyStream {
public:
    BodyStream() = default;
    BodyStream(BodyStream&&) noexcept = default;
    BodyStream& operator=(BodyStream&& other) noexcept;
    BodyStream(const BodyStream&) = delete;
    BodyStream& operator=(const BodyStream&) = delete;
    ~BodyStream() { Close(); }

    // Copies up to buffer.size() bytes; 0 at the end of the body. A body that
    // breaks off early fails rather than ending short.
    tunegrab::Result<std::size_t> Read(std::span<char> buffer);
    // Hands the body to the sink chunk by chunk, as it arrives, and gives the
    // byte count; the first failure of either side ends it.
    tunegrab::Result<std::int64_t> CopyTo(
        const std::function<tunegrab::Result<>(std::string_view chunk)>& sink);
    // The same, but the sink takes the bytes on the transport thread as they
    // come in, without their copy and hand-over to this one, which waits;
    // for bodies that go straight to a file. The sink must be quick: it
    // holds up the client's other transfers while it runs. Its Meanwhile
    // runs on this thread while it waits; where it has a file, the rest of
    // a plain body of known length may go from the connection into it
    // instead, moved on this thread.
    tunegrab::Result<std::int64_t> StreamTo(BodySink& sink);
    // The same for a sink of the bytes alone.
    tunegrab::Result<std::int64_t> StreamTo(
        const std::function<tunegrab::Result<>(std::string_view chunk)>& sink);
    void Close();

private:
    friend class Client;  // which makes the bodies of its answers
    explicit BodyStream(std::shared_ptr<detail::TransferState> transfer)
        : transfer_(std::move(transfer)) {}

    std::shared_ptr<detail::TransferState> transfer_;
};

struct HttpResponse {
    int StatusCode = 0;
    std::string Status;  // "200 OK"
    Headers Header;
    // -1 when not known: not announced, or the body was decoded on the way.
    std::int64_t ContentLength = -1;
    bool Uncompressed = false;
    std::string URL;  // the address that answered, after redirects
    BodyStream Body;

    // Where the answer's Location header sends its reader, resolved against
    // the address that answered ("/m/r1.mp3" on that host); empty where
    // there is none, or it is no address.
    std::string Location() const;
};

class Response {
public:
    // Absent when the request failed before an answer came.
    std::optional<HttpResponse> R;
    // The first error met.
    std::optional<tunegrab::Error> Err;
    // Whether Err is a failure of the connection that a later attempt may
    // not meet (refused, reset, timed out); the client's retries go by it.
    bool Transient = false;
    // Whether Err says that the server could not be reached at all (no such
    // name, or the connection refused).
    bool NoServer = false;

    // R (null when absent) and Err as they are.
    std::pair<HttpResponse*, std::optional<tunegrab::Error>> Resolve();

    // The whole body. Bodies larger than `most` bytes are refused rather
    // than held in memory.
    tunegrab::Result<std::string> Raw(std::size_t most = kMaxWholeBody);
    tunegrab::Result<std::string> Text();

    // Each check returns the response it was called on, so that a reader can
    // follow in the same expression, on a stored response or a fresh one.
    Response& EnsureStatus(int code) &;
    Response& EnsureStatusOk() &;
    Response& EnsureStatus2xx() &;
    Response&& EnsureStatus(int code) && { return std::move(EnsureStatus(code)); }
    Response&& EnsureStatusOk() && { return std::move(EnsureStatusOk()); }
    Response&& EnsureStatus2xx() && { return std::move(EnsureStatus2xx()); }

    // The cookies that the answer's Set-Cookie headers carry.
    std::vector<Cookie> Cookies() const;

    static constexpr std::size_t kMaxWholeBody = 64 << 20;
};

// What an answer whose status was not the one expected says to its reader:
// "music.163.com answered 404 Not Found".
tunegrab::Error UnexpectedStatus(const HttpResponse& answer);

}  // namespace kite
