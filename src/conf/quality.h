// The qualities a run may ask for, from the standard one up.
#pragma once

#include <array>
#include <optional>
#include <string_view>

namespace tunegrab::conf {

enum class Quality { kStandard, kHigher, kExhigh, kLossless };

// In order, each above the one before.
inline constexpr std::array<Quality, 4> kQualities = {Quality::kStandard, Quality::kHigher,
                                                      Quality::kExhigh, Quality::kLossless};

// "standard", "higher", "exhigh", "lossless": as the flag and the tags say it.
std::string_view QualityName(Quality quality);
// The quality of that name; none for any other text.
std::optional<Quality> QualityNamed(std::string_view name);

}  // namespace tunegrab::conf
