#include "utils/interrupt.h"

#include <pthread.h>
#include <signal.h>
#include <unistd.h>

#include <map>
#include <mutex>
#include <thread>

#include "utils/file.h"
#include "utils/start_thread.h"

namespace tunegrab::utils {
namespace {

struct Actions {
    std::mutex mu;
    std::uint64_t next = 0;
    std::map<std::uint64_t, std::function<void()>> pending;
};

Actions& InterruptActions() {
    static Actions* actions = new Actions;  // used until the process ends
    return *actions;
}

}  // namespace

InterruptAction::InterruptAction(std::function<void()> action) {
    std::lock_guard lock(InterruptActions().mu);
    id_ = InterruptActions().next++;
    InterruptActions().pending.emplace(id_, std::move(action));
}

InterruptAction::~InterruptAction() {
    std::lock_guard lock(InterruptActions().mu);
    InterruptActions().pending.erase(id_);
}

InterruptAction OnInterrupt(std::function<void()> action) {
    return InterruptAction(std::move(action));
}

Result<> ExitCleanlyOnInterrupt() {
    // A reader of our output that went away (a pager closed, "| head") makes
    // writes there fail, which the writers take as "stop writing there"; the
    // run goes on to finish its files.
    ::signal(SIGPIPE, SIG_IGN);
    sigset_t signals;
    sigemptyset(&signals);
    for (const int ending : {SIGINT, SIGTERM, SIGHUP, SIGQUIT}) sigaddset(&signals, ending);
    sigset_t before;
    pthread_sigmask(SIG_BLOCK, &signals, &before);
    auto waiter = StartThread([signals] {
        int received = 0;
        while (sigwait(&signals, &received) != 0) {
        }
        {
            std::lock_guard lock(InterruptActions().mu);
            for (auto& [id, action] : InterruptActions().pending) action();
        }
        RemoveTemporaryFilesBeforeExit();
        ::_exit(128 + received);
    });
    if (!waiter) {
        pthread_sigmask(SIG_SETMASK, &before, nullptr);
        return std::unexpected(waiter.error());
    }
    waiter->detach();
    return {};
}

}  // namespace tunegrab::utils
