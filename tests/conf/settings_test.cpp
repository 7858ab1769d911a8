/*
 * Checks how LoadSettings treats numeric overrides by feeding it an in-memory map through a lookup
 * callback that answers nullptr for absent names, so no real environment variable is involved.
 */
#include "conf/settings.h"

#include <gtest/gtest.h>

#include <map>

namespace tunegrab::conf {
namespace {

Settings LoadFrom(const std::map<std::string, std::string>& environment) {
    return LoadSettings([&](const char* name) -> const char* {
        auto found = environment.find(name);
        return found == environment.end() ? nullptr : found->second.c_str();
    });
}

TEST(LoadSettings, NumbersOverrideWhenTheyAreWholeAndInRange) {
    const Settings settings = LoadFrom({
        {"TUNEGRAB_RETRY_BASE_MS", "5"},
        {"TUNEGRAB_DISK_MARGIN_BYTES", "0"},
        {"TUNEGRAB_STALL_SECONDS", "0"},      // below its least
        {"TUNEGRAB_MAX_TRACK_BYTES", "1e9"},  // not a whole number
    });
    EXPECT_EQ(settings.retry_base_ms, 5);
    EXPECT_EQ(settings.disk_margin_bytes, 0);
    EXPECT_EQ(settings.stall_seconds, 30);
    // Shifting a 64-bit value gives 2 << 30 = 2147483648, one more than a 32-bit int can hold.
    EXPECT_EQ(settings.max_track_bytes, std::int64_t{2} << 30);
}

}  // namespace
}  // namespace tunegrab::conf
