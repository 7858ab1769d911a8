// What every fuzz target shares: the input as text, and a quiet logger.
#pragma once

#include <cstddef>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <string_view>

#include "scribe/scribe.h"

namespace tunegrab::fuzz {

inline std::string_view Text(const std::uint8_t* data, std::size_t size) {
    return {reinterpret_cast<const char*>(data), size};
}

// Parsers log what they do; a fuzzer runs them millions of times.
inline void QuietLogs() { scribe::SetLevel(scribe::LevelFatal); }

// A property that does not hold is a finding like a crash.
#define FUZZ_CHECK(condition)                                                                   \
    do {                                                                                        \
        if (!(condition)) {                                                                     \
            std::fprintf(stderr, "check failed: %s (%s:%d)\n", #condition, __FILE__, __LINE__); \
            std::abort();                                                                       \
        }                                                                                       \
    } while (false)

}  // namespace tunegrab::fuzz
