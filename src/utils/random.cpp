/*
 * Hands out one lazily built generator per thread; the reference dies with its thread.
 */
#include "utils/random.h"

#include <memory>

namespace tunegrab::utils {

std::mt19937_64& ThreadRandom() {
    thread_local std::unique_ptr<std::mt19937_64> random;
    if (!random) random = std::make_unique<std::mt19937_64>(std::random_device{}());
    return *random;
}

}  // namespace tunegrab::utils
