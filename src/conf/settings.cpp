#include "conf/settings.h"

#include <array>
#include <charconv>
#include <cstdlib>
#include <string_view>

#include "scribe/scribe.h"

namespace tunegrab::conf {
namespace {

struct NumberOverride {
    const char* variable;
    std::int64_t Settings::*member;
    std::int64_t least;
};

constexpr std::array<NumberOverride, 7> kNumberOverrides = {{
    {"TUNEGRAB_RETRY_BASE_MS", &Settings::retry_base_ms, 1},
    {"TUNEGRAB_STALL_SECONDS", &Settings::stall_seconds, 1},
    {"TUNEGRAB_CALL_SECONDS", &Settings::call_seconds, 1},
    {"TUNEGRAB_MAX_TRACK_BYTES", &Settings::max_track_bytes, 1},
    {"TUNEGRAB_DISK_MARGIN_BYTES", &Settings::disk_margin_bytes, 0},
    {"TUNEGRAB_QR_POLL_MS", &Settings::qr_poll_ms, 1},
    {"TUNEGRAB_SIDE_CALL_SECONDS", &Settings::side_call_seconds, 1},
}};

}  // namespace

Settings LoadSettings(const EnvironmentLookup& lookup) {
    Settings settings;
    for (const auto& [variable, member, least] : kNumberOverrides) {
        // A string_view must not be built from a null pointer, so an unset variable becomes an
        // empty text.
        const std::string_view value = lookup(variable) != nullptr ? lookup(variable) : "";
        if (value.empty()) continue;
        std::int64_t number = 0;
        const auto [end, failure] =
            std::from_chars(value.data(), value.data() + value.size(), number);
        // The whole text must be used up: "30s" stops at the "s" and is refused, as are a leading
        // blank or plus sign and a number too large for 64 bits.
        if (failure != std::errc() || end != value.data() + value.size() || number < least) {
            scribe::Warnf("{}={} is not a whole number of at least {}, use {}", variable, value,
                          static_cast<long long>(least), static_cast<long long>(settings.*member));
            continue;
        }
        settings.*member = number;
    }
    return settings;
}

const char* ProcessEnvironment(const char* name) { return std::getenv(name); }

Settings SettingsFromEnvironment() { return LoadSettings(ProcessEnvironment); }

}  // namespace tunegrab::conf
