// Loop: the transport thread and the commands callers hand to it.

#include "kite/transport_parts.h"

namespace kite::detail {
namespace {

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

}  // namespace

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

}  // namespace kite::detail
