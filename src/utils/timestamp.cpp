/*
 * Converts a system clock time or RFC 3339 text into a Timestamp, and a Timestamp back into text.
 * Parsing checks the fixed columns first, then the ranges, then the optional fraction and the
 * zone, and subtracts the zone offset so that unix_seconds counts from the UTC epoch. Formatting
 * adds the offset back before it splits the seconds into a date and a time of day. Both "Z" and
 * "+00:00" parse to offset 0, so both are written as "Z".
 */
#include "utils/timestamp.h"

#include <fmt/format.h>

#include <optional>

namespace tunegrab::utils {
namespace {

using std::chrono::days;
using std::chrono::seconds;
using std::chrono::sys_days;

constexpr std::int64_t kSecondsPerDay = 86'400;

// Reads exactly `count` decimal digits at text[at].
std::optional<int> Digits(std::string_view text, std::size_t at, std::size_t count) {
    if (at + count > text.size()) return std::nullopt;
    int value = 0;
    for (std::size_t i = at; i < at + count; ++i) {
        if (text[i] < '0' || text[i] > '9') return std::nullopt;
        value = value * 10 + (text[i] - '0');
    }
    return value;
}

Error Unparsable(std::string_view text, std::string_view why) {
    return Error(fmt::format("parsing time \"{}\": {}", text, why));
}

}  // namespace

Timestamp Timestamp::FromTimePoint(std::chrono::system_clock::time_point time) {
    // Floor, not truncation, keeps nanos from going negative before 1970: 0.25 s before the epoch
    // becomes -1 second and 750,000,000 nanoseconds.
    const auto whole = std::chrono::floor<seconds>(time);
    Timestamp stamp;
    stamp.unix_seconds = whole.time_since_epoch().count();
    stamp.nanos = static_cast<std::int32_t>(
        std::chrono::duration_cast<std::chrono::nanoseconds>(time - whole).count());
    return stamp;
}

bool Timestamp::Before(const Timestamp& other) const {
    // Comparing seconds first is enough only because nanos stays below one full second.
    if (unix_seconds != other.unix_seconds) return unix_seconds < other.unix_seconds;
    return nanos < other.nanos;
}

Result<Timestamp> ParseRFC3339(std::string_view text) {
    // 2006-01-02T15:04:05 is 19 characters, the shortest zone is one more.
    const auto year = Digits(text, 0, 4);
    const auto month = Digits(text, 5, 2);
    const auto day = Digits(text, 8, 2);
    const auto hour = Digits(text, 11, 2);
    const auto minute = Digits(text, 14, 2);
    const auto second = Digits(text, 17, 2);
    // The separators are indexed only after the digit checks: a successful read of the seconds
    // proves at least 19 characters, and || stops before text[4] otherwise.
    if (!year || !month || !day || !hour || !minute || !second || text[4] != '-' ||
        text[7] != '-' || (text[10] != 'T' && text[10] != 't') || text[13] != ':' ||
        text[16] != ':') {
        return std::unexpected(Unparsable(text, "not an RFC 3339 date and time"));
    }
    const std::chrono::year_month_day date{std::chrono::year(*year),
                                           std::chrono::month(static_cast<unsigned>(*month)),
                                           std::chrono::day(static_cast<unsigned>(*day))};
    // Digits lets through month 13 or 30 February; ok() rejects them before sys_days turns the
    // date into a day count.
    if (!date.ok()) return std::unexpected(Unparsable(text, "day out of range"));
    // A leap second written as 60 is refused too.
    if (*hour > 23 || *minute > 59 || *second > 59) {
        return std::unexpected(Unparsable(text, "time out of range"));
    }

    std::size_t at = 19;
    std::int32_t nanos = 0;
    if (at < text.size() && text[at] == '.') {
        ++at;
        const std::size_t first_digit = at;
        // The scale is the worth of the next digit: ".25" adds 2 * 100,000,000 and 5 * 10,000,000.
        // After nine digits it reaches 0, so further digits are consumed but add nothing.
        std::int32_t scale = 100'000'000;
        while (at < text.size() && text[at] >= '0' && text[at] <= '9') {
            // Digits beyond nanoseconds are below what the instant can hold.
            nanos += (text[at] - '0') * scale;
            scale /= 10;
            ++at;
        }
        if (at == first_digit) return std::unexpected(Unparsable(text, "empty fraction"));
    }

    std::int32_t offset = 0;
    const std::string_view zone = text.substr(std::min(at, text.size()));
    if (zone == "Z" || zone == "z") {
        offset = 0;
    } else if (zone.size() == 6 && (zone[0] == '+' || zone[0] == '-') && zone[3] == ':') {
        const auto offset_hours = Digits(zone, 1, 2);
        const auto offset_minutes = Digits(zone, 4, 2);
        if (!offset_hours || !offset_minutes || *offset_hours > 23 || *offset_minutes > 59) {
            return std::unexpected(Unparsable(text, "zone offset out of range"));
        }
        // "-05:30" gives -(18,000 + 1,800) = -19,800.
        offset = (*offset_hours * 3600 + *offset_minutes * 60) * (zone[0] == '-' ? -1 : 1);
    } else {
        return std::unexpected(Unparsable(text, "missing or malformed zone"));
    }

    // Local time minus offset is UTC: 1970-01-01T01:00:00+01:00 has local 3600 and offset 3600, so
    // unix_seconds is 0.
    const std::int64_t local = sys_days(date).time_since_epoch().count() * kSecondsPerDay +
                               *hour * 3600 + *minute * 60 + *second;
    return Timestamp{local - offset, nanos, offset};
}

Result<std::string> FormatRFC3339(const Timestamp& time) {
    const std::int64_t local = time.unix_seconds + time.offset_seconds;
    std::int64_t day_count = local / kSecondsPerDay;
    std::int64_t in_day = local % kSecondsPerDay;
    // Division truncates towards zero, so times before 1970 need a borrow: local -1 gives day 0
    // and remainder -1, corrected to day -1 and 86,399, which is 23:59:59 on 31 December 1969.
    if (in_day < 0) {
        in_day += kSecondsPerDay;
        --day_count;
    }
    const std::chrono::year_month_day date{sys_days(days(day_count))};
    const int year = static_cast<int>(date.year());
    // The year tested is the local one, after the offset was applied.
    if (year < 0 || year > 9999) {
        return std::unexpected(
            Error(fmt::format("time year {} is outside of the range [0,9999]", year)));
    }
    std::string text = fmt::format(
        "{:04}-{:02}-{:02}T{:02}:{:02}:{:02}", year, static_cast<unsigned>(date.month()),
        static_cast<unsigned>(date.day()), in_day / 3600, in_day / 60 % 60, in_day % 60);
    if (time.nanos != 0) {
        // Padding to nine digits keeps leading zeros: 5 becomes "000000005", while 250,000,000 is
        // cut to "25".
        std::string fraction = fmt::format("{:09}", time.nanos);
        fraction.erase(fraction.find_last_not_of('0') + 1);
        text += '.' + fraction;
    }
    if (time.offset_seconds == 0) {
        text += 'Z';
    } else {
        const int magnitude = std::abs(time.offset_seconds);
        text += fmt::format("{}{:02}:{:02}", time.offset_seconds < 0 ? '-' : '+', magnitude / 3600,
                            magnitude / 60 % 60);
    }
    return text;
}

}  // namespace tunegrab::utils
