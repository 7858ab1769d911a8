#include "kite/response.h"

#include <fmt/format.h>

namespace kite {

BodyStream& BodyStream::operator=(BodyStream&& other) noexcept {
    if (this != &other) {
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
        auto taken = transfer_->TakeAvailable(std::move(chunk));
        if (!taken) return std::unexpected(taken.error());
        chunk = std::move(*taken);
        if (chunk.empty()) return copied;
        if (auto accepted = sink(chunk); !accepted) return std::unexpected(accepted.error());
        copied += static_cast<std::int64_t>(chunk.size());
    }
}

tunegrab::Result<std::int64_t> BodyStream::StreamTo(
    const std::function<tunegrab::Result<>(std::string_view chunk)>& sink,
    const detail::Meanwhile& meanwhile, const detail::DirectFile* direct) {
    if (!transfer_) return std::unexpected(tunegrab::Error("read of a closed body"));
    return transfer_->Deliver(sink, meanwhile, direct);
}

void BodyStream::Close() {
    if (transfer_) {
        transfer_->Release();
        transfer_.reset();
    }
}

std::pair<HttpResponse*, std::optional<tunegrab::Error>> Response::Resolve() {
    return {R ? &*R : nullptr, Err};
}

tunegrab::Result<std::string> Response::Raw() {
    if (Err) return std::unexpected(*Err);
    if (!R) return std::unexpected(tunegrab::Error("kite: response without an answer"));
    std::string body;
    auto copied = R->Body.CopyTo([&body](std::string_view chunk) -> tunegrab::Result<> {
        if (body.size() + chunk.size() > kMaxWholeBody) {
            return std::unexpected(
                tunegrab::Error(fmt::format("kite: body larger than {} bytes", kMaxWholeBody)));
        }
        body.append(chunk);
        return {};
    });
    R->Body.Close();
    if (!copied) return std::unexpected(copied.error());
    return body;
}

tunegrab::Result<std::string> Response::Text() { return Raw(); }

Response& Response::EnsureStatus(int code) & {
    if (!Err && R && R->StatusCode != code) {
        Err = tunegrab::Errorf("kite: status code %d expected but got: %d", code, R->StatusCode);
    }
    return *this;
}

Response& Response::EnsureStatusOk() & { return EnsureStatus(200); }

Response& Response::EnsureStatus2xx() & {
    if (!Err && R && R->StatusCode / 100 != 2) {
        Err = tunegrab::Errorf("kite: status code 2xx expected but got: %d", R->StatusCode);
    }
    return *this;
}

std::vector<Cookie> Response::Cookies() const {
    return R ? ReadSetCookies(R->Header) : std::vector<Cookie>{};
}

}  // namespace kite
