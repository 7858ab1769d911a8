// An instant as RFC 3339 knows it: whole seconds, nanoseconds and the zone
// offset it was written with. Its default is the zero instant, midnight UTC
// of 1 January of the year 1, which stands for "no time given".
#pragma once

#include <chrono>
#include <cstdint>
#include <string>
#include <string_view>

#include "utils/error.h"

namespace tunegrab::utils {

struct Timestamp {
    static constexpr std::int64_t kZeroUnixSeconds = -62'135'596'800;

    std::int64_t unix_seconds = kZeroUnixSeconds;
    std::int32_t nanos = 0;           // 0 to 999'999'999
    std::int32_t offset_seconds = 0;  // east of UTC; only changes how it is written

    static Timestamp FromTimePoint(std::chrono::system_clock::time_point time);

    bool IsZero() const { return unix_seconds == kZeroUnixSeconds && nanos == 0; }
    // Compares instants; the zone offset plays no part.
    bool Before(const Timestamp& other) const;
    bool operator==(const Timestamp& other) const {
        return unix_seconds == other.unix_seconds && nanos == other.nanos;
    }
};

// Reads "2006-01-02T15:04:05.999999999+07:00" forms: a fraction of one or
// more digits is optional, the zone is "Z" or an offset.
Result<Timestamp> ParseRFC3339(std::string_view text);

// Writes the instant in its own zone offset, "Z" for UTC, with the fraction
// only when it is not zero and without trailing zeros. Years outside 0 to 9999
// have no such form and fail.
Result<std::string> FormatRFC3339(const Timestamp& time);

}  // namespace tunegrab::utils
