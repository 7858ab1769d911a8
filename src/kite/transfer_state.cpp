// TransferState: what a transfer's caller and the transport thread share.

#include <cassert>

#include "kite/transport_parts.h"

namespace kite::detail {

namespace {

// Only debug builds check the moves.
[[maybe_unused]] bool Allows(BodyPhase from, BodyPhase to) {
    switch (from) {
        case BodyPhase::kAwaitingHead:
            return to == BodyPhase::kUnread || to == BodyPhase::kEnded;
        case BodyPhase::kUnread:
            return to == BodyPhase::kReading || to == BodyPhase::kEnded;
        // The transport thread takes back an ask it cannot meet now; one
        // asked again meanwhile may be the one that is met.
        case BodyPhase::kReading:
        case BodyPhase::kHandingOver:
            return to != BodyPhase::kAwaitingHead && to != BodyPhase::kUnread;
        case BodyPhase::kHandedOver:
            return to == BodyPhase::kEnded;
        case BodyPhase::kEnded:
            return to == BodyPhase::kEnded;  // a second failure of an ended one changes nothing
    }
    return false;
}

}  // namespace

void TransferState::Enter(BodyPhase next) {
    assert(Allows(phase_, next));
    phase_ = next;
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
        changed_.wait_until(lock, deadline_, [&] { return phase_ != BodyPhase::kAwaitingHead; });
    // Asked once a transfer: the caller takes the head's texts, while its
    // status and length, by which the body still goes, stay.
    if (HeadCame()) return std::move(head_);
    if (failure_) return std::unexpected(*failure_);
    transient_failure_ = true;
    if (!in_time) return std::unexpected(TimedOut("awaiting the answer"));
    return std::unexpected(tunegrab::Error("connection closed before an answer arrived"));
}

tunegrab::Result<bool> TransferState::AwaitBody(std::unique_lock<std::mutex>& lock) {
    if (released_) return std::unexpected(tunegrab::Error("read of a closed body"));
    if (phase_ == BodyPhase::kUnread) {
        Enter(BodyPhase::kReading);
        ResumeIfDrained(lock);
        lock.lock();
    }
    for (;;) {
        const auto patience = std::min(deadline_, Clock::now() + kReaderPatience);
        reader_waiting_ = true;
        changed_.wait_until(lock, patience, [&] {
            return buffer_.size() - read_from_ >= kWakeReaderAbove || phase_ == BodyPhase::kEnded ||
                   paused_;
        });
        reader_waiting_ = false;
        if (read_from_ < buffer_.size()) return true;
        if (failure_) return std::unexpected(*failure_);
        if (phase_ == BodyPhase::kEnded) return false;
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
    if (phase_ == BodyPhase::kUnread) Enter(BodyPhase::kReading);
    if (paused_) {
        paused_ = false;
        lock.unlock();
        loop_->Resume(this);
        lock.lock();
    }
    // Asked again each time the caller wakes, until the sink's file is ready.
    const auto hand_over = [&] {
        if (direct_ == nullptr || !direct_possible_ || phase_ != BodyPhase::kReading) return;
        Enter(BodyPhase::kHandingOver);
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
    const auto waits = [&] {
        return phase_ != BodyPhase::kEnded && phase_ != BodyPhase::kHandedOver;
    };
    while (waits() && Clock::now() < deadline_) {
        changed_.wait_until(lock, std::min(deadline_, Clock::now() + std::chrono::seconds(1)),
                            [&] { return !waits() || delivered_ >= wake_caller_at_; });
        if (waits() && delivered_ >= wake_caller_at_) {
            wake_caller_at_ = due();
            lock.unlock();
            meanwhile.work();
            lock.lock();
            hand_over();
        }
    }
    wake_caller_at_ = kNever;
    if (phase_ == BodyPhase::kHandedOver) return MoveRest(lock, meanwhile);
    sink_ = nullptr;
    direct_ = nullptr;
    if (failure_) return std::unexpected(*failure_);
    if (phase_ == BodyPhase::kEnded) return delivered_;
    failure_ = TimedOut("reading the body");
    const tunegrab::Error timed_out = *failure_;
    lock.unlock();
    loop_->Remove(this);
    return std::unexpected(timed_out);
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
        if (phase_ == BodyPhase::kEnded) return;
    }
    loop_->Remove(this);
}

}  // namespace kite::detail
