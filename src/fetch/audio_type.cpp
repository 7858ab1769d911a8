#include "fetch/audio_type.h"

#include <algorithm>
#include <array>

#include "utils/ascii.h"
#include "utils/path.h"

namespace tunegrab::fetch {
namespace {

// The types of file that services serve tracks as.
bool IsAudioType(std::string_view type) {
    constexpr std::array<std::string_view, 7> kTypes = {"mp3", "m4a", "flac", "ogg",
                                                        "ape", "wav", "aac"};
    return std::ranges::find(kTypes, type) != kTypes.end();
}

}  // namespace

std::string WithExtension(const std::string& file_name, std::string_view type) {
    // Any other word ("lrc", "exe") keeps the service's default type: a
    // track is never named as its side files, nor as something to run.
    const std::string lower = utils::AsciiLower(type);
    const std::size_t dot = file_name.rfind('.');
    if (!IsAudioType(lower) || dot == std::string::npos) return file_name;
    // A longer extension ("flac" for "mp3") may take a name that just fit
    // past what the file system takes.
    return utils::FitName(file_name.substr(0, dot + 1) + lower, utils::Cut::kBeforeExtension);
}

std::string AudioTypeOf(std::string_view address) {
    const std::string_view path = address.substr(0, address.find_first_of("?#"));
    const std::size_t slash = path.rfind('/');
    const std::size_t dot = path.rfind('.');
    if (dot == std::string_view::npos || (slash != std::string_view::npos && dot < slash)) {
        return "";
    }
    std::string type = utils::AsciiLower(path.substr(dot + 1));
    return IsAudioType(type) ? type : "";
}

}  // namespace tunegrab::fetch
