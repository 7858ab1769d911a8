// The parts of the transport that its files share: one exchange as libcurl
// runs it, and the transport thread that runs them. Inside kite only.
#pragma once

#include <curl/curl.h>

#include <atomic>
#include <chrono>
#include <deque>
#include <map>
#include <memory>
#include <mutex>
#include <optional>
#include <set>
#include <string>

#include "kite/inflate.h"
#include "kite/transport.h"

namespace kite::detail {

using tunegrab::Error;

// Body bytes buffered per transfer before the transport pauses it.
inline constexpr std::size_t kPauseAbove = 1 << 20;
// Once paused, the transfer goes on when the caller has read down to this.
inline constexpr std::size_t kResumeBelow = 512 << 10;
// A waiting reader is woken once this much has come in (or the body ended):
// waking it for every network read would cost more than the copying.
inline constexpr std::size_t kWakeReaderAbove = 512 << 10;
// ... and takes what there is after this long anyway, so that a slow
// stream still shows progress.
inline constexpr std::chrono::milliseconds kReaderPatience{50};
// What one network chunk of a compressed body may decode to; far more than
// real bodies ever do, far less than a decompression bomb.
inline constexpr std::size_t kMaxExpansion = 16 << 20;
// How often the transport looks for transfers past their stall limit.
inline constexpr std::chrono::milliseconds kStallCheckEvery{250};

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

}  // namespace kite::detail
