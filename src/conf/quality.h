// The qualities a run may ask for, from the standard one up.
#pragma once

#include <array>
#include <optional>
#include <string_view>

namespace tunegrab::conf {

// Hi-res is NetEase's alone; the other services give their best below it.
enum class Quality { kStandard, kHigher, kExhigh, kLossless, kHires };

// In order, each above the one before.
inline constexpr std::array<Quality, 5> kQualities = {
    Quality::kStandard, Quality::kHigher, Quality::kExhigh, Quality::kLossless, Quality::kHires};

// The quality asked for, or `best` where that is above what a service has.
constexpr Quality AtMost(Quality asked, Quality best) { return asked < best ? asked : best; }

// "standard", "higher", "exhigh", "lossless", "hires": as the flag and the
// tags say it.
std::string_view QualityName(Quality quality);
// The quality of that name; none for any other text.
std::optional<Quality> QualityNamed(std::string_view name);

}  // namespace tunegrab::conf
