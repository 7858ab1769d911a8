#include "utils/interrupt.h"

#include <pthread.h>
#include <signal.h>
#include <unistd.h>

#include <thread>

#include "utils/file.h"

namespace tunegrab::utils {

void ExitCleanlyOnInterrupt() {
    sigset_t signals;
    sigemptyset(&signals);
    sigaddset(&signals, SIGINT);
    sigaddset(&signals, SIGTERM);
    pthread_sigmask(SIG_BLOCK, &signals, nullptr);
    std::thread([signals] {
        int received = 0;
        while (sigwait(&signals, &received) != 0) {
        }
        RemoveTemporaryFiles();
        ::_exit(128 + received);
    }).detach();
}

}  // namespace tunegrab::utils
