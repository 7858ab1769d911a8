// The hand-over of a connection: the rest of a body moved from its socket into the caller's file.
#include <arpa/inet.h>
#include <fcntl.h>

#include "kite/splice.h"
#include "kite/transport_parts.h"

namespace kite::detail {
namespace {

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
        // Asked again when its caller wakes, where it cannot be met now.
        if (state.phase_ == BodyPhase::kHandingOver) state.Enter(BodyPhase::kReading);
        if (state.phase_ == BodyPhase::kEnded || state.direct_ == nullptr) return;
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
            state.Enter(BodyPhase::kHandedOver);
        } else {
            // Its caller gave up waiting meanwhile.
            ::close(own);
            state.Enter(BodyPhase::kEnded);
            if (!state.failure_) state.failure_ = Error("the body was closed");
        }
    }
    state.changed_.notify_all();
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
    Enter(BodyPhase::kEnded);
    if (failure_) return std::unexpected(*failure_);
    return delivered_;
}

}  // namespace kite::detail
