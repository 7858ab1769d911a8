/*
 * Checks the parsing, formatting and comparing of RFC 3339 times down to the nanosecond. Text goes
 * through ParseRFC3339 to a Timestamp and back through FormatRFC3339; both can fail, the first on
 * malformed text and the second on years past 9999. Comparison looks at the instant, while the
 * zone offset is kept for printing.
 */
#include "utils/timestamp.h"

#include <gtest/gtest.h>

namespace tunegrab::utils {
namespace {

TEST(Timestamp, DefaultIsTheZeroInstant) {
    // The zero instant is the start of year 1, not the Unix epoch.
    Timestamp zero;
    EXPECT_TRUE(zero.IsZero());
    EXPECT_EQ(*FormatRFC3339(zero), "0001-01-01T00:00:00Z");
    auto parsed = ParseRFC3339("0001-01-01T00:00:00Z");
    ASSERT_TRUE(parsed.has_value());
    EXPECT_TRUE(parsed->IsZero());
}

TEST(Timestamp, RoundTripsItsTextForm) {
    // No fraction here ends in a zero, which formatting would drop and so break the comparison.
    for (std::string text : {
             "2030-05-06T07:08:09Z",
             "2030-05-06T07:08:09.5Z",
             "2030-05-06T07:08:09.123456789+08:00",
             "1969-12-31T23:59:59.000000001-05:30",
             "2024-02-29T00:00:00Z",
             "9999-12-31T23:59:59Z",
         }) {
        auto parsed = ParseRFC3339(text);
        ASSERT_TRUE(parsed.has_value()) << text << ": " << parsed.error().Text();
        EXPECT_EQ(*FormatRFC3339(*parsed), text);
    }
}

TEST(Timestamp, FractionLosesTrailingZerosOnly) {
    EXPECT_EQ(*FormatRFC3339(*ParseRFC3339("2030-05-06T07:08:09.120Z")), "2030-05-06T07:08:09.12Z");
    EXPECT_EQ(*FormatRFC3339(*ParseRFC3339("2030-05-06T07:08:09.000Z")), "2030-05-06T07:08:09Z");
}

TEST(Timestamp, ComparesInstantsAcrossZones) {
    auto utc = *ParseRFC3339("2030-01-01T00:00:00Z");
    // 08:00 at +08:00 is midnight UTC, the same instant as utc.
    auto east = *ParseRFC3339("2030-01-01T08:00:00+08:00");
    auto later = *ParseRFC3339("2030-01-01T00:00:00.000000001Z");
    EXPECT_EQ(utc, east);
    EXPECT_TRUE(utc.Before(later));
    EXPECT_FALSE(later.Before(east));

    const auto now = Timestamp::FromTimePoint(std::chrono::system_clock::now());
    EXPECT_TRUE(Timestamp{}.Before(now));
}

TEST(Timestamp, RejectsMalformedText) {
    // Well-shaped text with an impossible date, such as 30 February, fails like broken syntax, and
    // so does anything after a complete time.
    for (std::string text : {
             "",
             "2030-05-06",
             "2030-05-06 07:08:09Z",
             "2030-05-06T07:08:09",
             "2030-02-30T00:00:00Z",
             "2030-13-01T00:00:00Z",
             "2030-05-06T24:00:00Z",
             "2030-05-06T07:08:09.Z",
             "2030-05-06T07:08:09+0800",
             "2030-05-06T07:08:09Z junk",
             "+2030-05-06T07:08:09Z",
         }) {
        EXPECT_FALSE(ParseRFC3339(text).has_value()) << text;
    }
}

TEST(Timestamp, YearsBeyondFourDigitsHaveNoTextForm) {
    Timestamp far;
    far.unix_seconds = 253'402'300'800;  // 10000-01-01T00:00:00Z
    EXPECT_FALSE(FormatRFC3339(far).has_value());
}

}  // namespace
}  // namespace tunegrab::utils
