/*
 * Spreads transfers over a small pool of threads, each running one Loop. Start picks or makes a
 * worker under the lock, then gives its loop an ActiveTransfer and the caller the TransferState
 * behind it. Workers are added on demand and stay until the destructor.
 */
#include "kite/transport.h"

#include <pthread.h>

#include <algorithm>
#include <thread>

#include "kite/transport_parts.h"
#include "utils/start_thread.h"

namespace kite::detail {

Transport::Transport(const TransportSettings& settings) : settings_(settings) {}

Transport::~Transport() {
    // Every loop is told to stop before the first join, so they wind down together.
    for (Worker& worker : workers_) worker.loop->Stop();
    for (Worker& worker : workers_) worker.thread.join();
}

tunegrab::Result<std::shared_ptr<TransferState>> Transport::Start(Outgoing outgoing) {
    std::shared_ptr<Loop> loop;
    {
        std::lock_guard lock(mu_);
        for (const Worker& worker : workers_) {
            // The first worker with room wins: with 4 per thread and loads of 4 and 1, the second
            // takes it.
            if (worker.loop->running < settings_.transfers_per_thread) {
                loop = worker.loop;
                break;
            }
        }
        // A limit of zero or less still allows one thread.
        if (!loop && static_cast<int>(workers_.size()) < std::max(settings_.most_threads, 1)) {
            auto made = std::make_shared<Loop>(settings_);
            auto thread = tunegrab::utils::StartThread([made] {
                pthread_setname_np(pthread_self(), "kite-transport");
                made->Run();
            });
            // At the process's limit of threads, the threads there are take
            // the transfer; with none, it cannot be made.
            if (thread) {
                workers_.push_back({made, std::move(*thread)});
                loop = std::move(made);
            } else if (workers_.empty()) {
                return std::unexpected(thread.error());
            }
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
