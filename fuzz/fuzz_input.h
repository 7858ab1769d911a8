// What every fuzz target shares: the input as text, a quiet logger, and
// checks of what the configuration file stores.
#pragma once

#include <cstddef>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <string>
#include <string_view>

#include "scribe/scribe.h"
#include "utils/json_record.h"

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

// The record as the configuration file holds it.
template <class Record>
std::string Stored(const Record& record) {
    auto encoded = utils::EncodeJson(record);
    FUZZ_CHECK(encoded.has_value());
    return utils::WriteJson(*encoded, 2);
}

// What is stored reads back as a record that is stored the same way.
template <class Record>
void CheckStoredRecordReadsBack(const Record& record) {
    const std::string stored = Stored(record);
    Record loaded;
    FUZZ_CHECK(utils::DecodeJson(stored, loaded).has_value());
    FUZZ_CHECK(Stored(loaded) == stored);
}

}  // namespace tunegrab::fuzz
