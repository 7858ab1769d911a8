/*
 * Gives a caller the body and the first error of an answer. Body reads go through the
 * TransferState that the stream shares with the transport, and once the stream is closed they fail
 * instead of reporting an empty body. A status check records its error only where none is held
 * yet, so checks can be chained and Raw then returns the earliest error in place of the body.
 */
#include "kite/response.h"

#include <fmt/format.h>

#include "kite/url.h"

namespace kite {

BodyStream& BodyStream::operator=(BodyStream&& other) noexcept {
    if (this != &other) {
        // Overwriting the pointer alone would skip Release, which takes a transfer still running
        // off its loop.
        Close();
        transfer_ = std::move(other.transfer_);
    }
    return *this;
}

tunegrab::Result<std::size_t> BodyStream::Read(std::span<char> buffer) {
    if (!transfer_) return std::unexpected(tunegrab::Error("read of a closed body"));
    return transfer_->Read(buffer);
}

tunegrab::Result<std::int64_t> BodyStream::CopyTo(
    const std::function<tunegrab::Result<>(std::string_view chunk)>& sink) {
    if (!transfer_) return std::unexpected(tunegrab::Error("read of a closed body"));
    std::int64_t copied = 0;
    std::string chunk;
    for (;;) {
        // The previous chunk goes back as spare storage, which TakeAvailable clears and can swap
        // with its own buffer.
        auto taken = transfer_->TakeAvailable(std::move(chunk));
        if (!taken) return std::unexpected(taken.error());
        chunk = std::move(*taken);
        // TakeAvailable gives an empty chunk only at the end of the body, so this is the normal
        // way out.
        if (chunk.empty()) return copied;
        if (auto accepted = sink(chunk); !accepted) return std::unexpected(accepted.error());
        copied += static_cast<std::int64_t>(chunk.size());
    }
}

tunegrab::Result<std::int64_t> BodyStream::StreamTo(BodySink& sink) {
    if (!transfer_) return std::unexpected(tunegrab::Error("read of a closed body"));
    // Deliver keeps pointers to `take` and `direct` while it waits, so both are named locals that
    // live until it returns.
    const detail::TransferState::Sink take = [&sink](std::string_view chunk) {
        return sink.Take(chunk);
    };
    const detail::Meanwhile meanwhile{[&sink] { sink.Meanwhile(); }, sink.MeanwhileEvery()};
    const detail::DirectFile direct{
        [&sink] { return sink.FileReady(); },
        [&sink](int pipe, std::int64_t bytes) { return sink.TakeFromPipe(pipe, bytes); }};
    return transfer_->Deliver(take, meanwhile, sink.HasFile() ? &direct : nullptr);
}

tunegrab::Result<std::int64_t> BodyStream::StreamTo(
    const std::function<tunegrab::Result<>(std::string_view chunk)>& sink) {
    if (!transfer_) return std::unexpected(tunegrab::Error("read of a closed body"));
    return transfer_->Deliver(sink);
}

void BodyStream::Close() {
    if (transfer_) {
        // Dropping the pointer afterwards makes a second Close do nothing, as when the destructor
        // follows an explicit one.
        transfer_->Release();
        transfer_.reset();
    }
}

std::pair<HttpResponse*, std::optional<tunegrab::Error>> Response::Resolve() {
    // The pointer leads into this Response and is valid only as long as its R is.
    return {R ? &*R : nullptr, Err};
}

tunegrab::Result<std::string> Response::Raw(std::size_t most) {
    if (Err) return std::unexpected(*Err);
    if (!R) return std::unexpected(tunegrab::Error("no answer came"));
    std::string body;
    auto copied = R->Body.CopyTo([&body, most](std::string_view chunk) -> tunegrab::Result<> {
        // Checked before appending, so the body never outgrows the limit: with `most` at 10 and 6
        // bytes held, a chunk of 4 fits and one of 5 fails.
        if (body.size() + chunk.size() > most) {
            return std::unexpected(
                tunegrab::Error(fmt::format("the answer is larger than {} bytes", most)));
        }
        body.append(chunk);
        return {};
    });
    // Closed on failure too, since a refused body may still be arriving.
    R->Body.Close();
    if (!copied) return std::unexpected(copied.error());
    return body;
}

tunegrab::Result<std::string> Response::Text() { return Raw(); }

Response& Response::EnsureStatus(int code) & {
    if (!Err && R && R->StatusCode != code) Err = UnexpectedStatus(*R);
    return *this;
}

Response& Response::EnsureStatusOk() & { return EnsureStatus(200); }

Response& Response::EnsureStatus2xx() & {
    // Integer division keeps the hundreds: 204 gives 2 and passes, 304 gives 3 and fails.
    if (!Err && R && R->StatusCode / 100 != 2) Err = UnexpectedStatus(*R);
    return *this;
}

tunegrab::Error UnexpectedStatus(const HttpResponse& answer) {
    // The server by the name the user knows it, and its own words for the
    // status where it gave them.
    const auto url = Url::Parse(answer.URL);
    const std::string server = url ? url->Authority() : "the server";
    const std::string code = std::to_string(answer.StatusCode);
    // "404 Not Found" is used whole; a status that lacks the code and a space in front is replaced
    // by the bare number.
    const std::string status = answer.Status.starts_with(code + " ") ? answer.Status : code;
    return tunegrab::Error(fmt::format("{} answered {}", server, status));
}

std::vector<Cookie> Response::Cookies() const {
    return R ? ReadSetCookies(R->Header) : std::vector<Cookie>{};
}

std::string HttpResponse::Location() const {
    const std::string location = Header.Get("Location");
    if (location.empty()) return {};
    auto answered = Url::Parse(URL);
    if (!answered) return {};
    auto resolved = answered->Resolve(location);
    // A Location that does not resolve ends as the empty string, the same as a missing header.
    return resolved ? resolved->String() : std::string();
}

}  // namespace kite
