#include "utils/path.h"

#include <sys/stat.h>

#include <cerrno>

#include "utils/utf8.h"

namespace tunegrab::utils {
namespace {

// Creates one directory; one that is already there (made by a parallel task,
// say) is fine as long as it is a directory.
Result<> MakeDirectory(const std::string& path) {
    if (::mkdir(path.c_str(), 0755) == 0) return {};
    const int failure = errno;
    if (failure == EEXIST && IsDirectory(path)) return {};
    return std::unexpected(SystemError("mkdir", path, failure == EEXIST ? ENOTDIR : failure));
}

bool IsRemovedCharacter(char32_t rune) {
    switch (rune) {
        case U'\\':
        case U'/':
        case U':':
        case U'*':
        case U'?':
        case U'"':
        case U'<':
        case U'>':
        case U'|':
        case U'\x7F':
        // Marks that change the direction text is shown in: "bidi\u202Eqmp3.exe"
        // would show as a name ending in ".mp3".
        case U'\u061C':
        case U'\u200E':
        case U'\u200F':
            return true;
        default:
            return rune < 0x20 || (rune >= 0x80 && rune <= 0x9F) ||
                   (rune >= 0x202A && rune <= 0x202E) || (rune >= 0x2066 && rune <= 0x2069);
    }
}

}  // namespace

std::pair<bool, std::optional<Error>> ExistsPath(const std::string& path) {
    struct stat status {};
    if (::stat(path.c_str(), &status) == 0) return {true, std::nullopt};
    // A name too long for the file system cannot be there, whatever else
    // could not be examined.
    if (errno == ENOENT || errno == ENAMETOOLONG) return {false, std::nullopt};
    return {true, SystemError("stat", path, errno)};
}

bool IsDirectory(const std::string& path) {
    struct stat status {};
    return ::stat(path.c_str(), &status) == 0 && S_ISDIR(status.st_mode);
}

bool IsEmptyFile(const std::string& path) {
    struct stat status {};
    return ::stat(path.c_str(), &status) == 0 && S_ISREG(status.st_mode) && status.st_size == 0;
}

Result<> BuildPathIfNotExist(const std::string& path) {
    auto [exists, failure] = ExistsPath(path);
    if (exists) {
        if (failure) return std::unexpected(*failure);
        return {};
    }
    // Parents first; each prefix that ends before a slash is one level.
    for (std::size_t slash = path.find('/', 1); slash != std::string::npos;
         slash = path.find('/', slash + 1)) {
        if (path[slash - 1] == '/') continue;
        const std::string parent = path.substr(0, slash);
        if (ExistsPath(parent).first) continue;
        if (auto made = MakeDirectory(parent); !made) return made;
    }
    return MakeDirectory(path);
}

std::string TrimInvalidFilePathChars(std::string_view name) {
    const std::string_view trimmed = TrimWhiteSpace(name);
    std::string out;
    out.reserve(trimmed.size());
    for (std::size_t at = 0; at < trimmed.size();) {
        const DecodedRune decoded = DecodeRune(trimmed, at);
        if (!(decoded.valid && IsRemovedCharacter(decoded.rune))) {
            out.append(trimmed.substr(at, decoded.size));
        }
        at += decoded.size;
    }
    if (out == "." || out == "..") return {};
    return out;
}

std::string FitName(std::string_view name, Cut cut_at, std::size_t most) {
    if (name.size() <= most) return std::string(name);
    const std::size_t dot =
        cut_at == Cut::kBeforeExtension ? name.rfind('.') : std::string_view::npos;
    // An extension longer than a tenth of the room is no extension worth
    // keeping whole.
    const std::string_view extension =
        dot != std::string_view::npos && dot > 0 && name.size() - dot <= most / 10
            ? name.substr(dot)
            : std::string_view();
    std::size_t cut = most - extension.size();
    while (cut > 0 && (static_cast<unsigned char>(name[cut]) & 0xC0) == 0x80) --cut;
    const std::string_view stem = TrimWhiteSpace(name.substr(0, cut));
    return std::string(stem) + std::string(extension);
}

}  // namespace tunegrab::utils
