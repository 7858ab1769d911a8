// Random numbers for what only needs to differ from one run or thread to
// the next: retry delays, request ids.
#pragma once

#include <random>

namespace tunegrab::utils {

// The calling thread's own generator, seeded on its first use. It lives on
// the heap: a generator in every thread's static storage would be zeroed,
// page by page, in each thread the process starts.
std::mt19937_64& ThreadRandom();

}  // namespace tunegrab::utils
