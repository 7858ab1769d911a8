// Starting many short tasks under a limiter without a thread for each: a
// thread that ends costs the process far more than the task it ran.
#pragma once

#include <cstddef>
#include <functional>

#include "concurrency/limiter.h"

namespace tunegrab::concurrency {

// For each index in order: takes a slot of the limiter (Add(1), waiting
// while all are taken), then runs task(index) on one of `threads` reused
// threads (fewer where the process may start no more, and the calling
// thread where it may start none). The slot is given back when the task
// ends, whichever way it ends; tasks never touch the limiter. Returns after
// every task has ended.
void StartInOrder(std::size_t count, TaskLimiter& limiter, std::size_t threads,
                  const std::function<void(std::size_t)>& task);

}  // namespace tunegrab::concurrency
