/*
 * Translates between qualities and their words, with the switch as the one list of words: the
 * reverse lookup tries QualityName on each entry of kQualities, so a new quality needs both.
 */
#include "conf/quality.h"

namespace tunegrab::conf {

std::string_view QualityName(Quality quality) {
    switch (quality) {
        case Quality::kStandard:
            return "standard";
        case Quality::kHigher:
            return "higher";
        case Quality::kExhigh:
            return "exhigh";
        case Quality::kLossless:
            return "lossless";
        case Quality::kHires:
            return "hires";
    }
    return "standard";
}

std::optional<Quality> QualityNamed(std::string_view name) {
    for (const Quality quality : kQualities) {
        // The comparison is exact, so callers lower the case first.
        if (QualityName(quality) == name) return quality;
    }
    return std::nullopt;
}

}  // namespace tunegrab::conf
