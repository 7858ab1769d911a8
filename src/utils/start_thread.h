// Threads started where the process may be at its limit of threads (a low
// `ulimit -u`, a container's pids limit): a thread that cannot be made is
// a value to act on, never an exception that ends the run.
#pragma once

#include <system_error>
#include <thread>
#include <utility>

#include "utils/error.h"

namespace tunegrab::utils {

// A thread running `work`, or why none could be started.
template <class Work>
Result<std::thread> StartThread(Work&& work) {
    try {
        return std::thread(std::forward<Work>(work));
    } catch (const std::system_error& failure) {
        return std::unexpected(Errorf("cannot start a thread: {}", failure.code().message()));
    }
}

}  // namespace tunegrab::utils
