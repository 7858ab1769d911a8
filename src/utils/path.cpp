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
    struct stat status {};
    if (failure == EEXIST && ::stat(path.c_str(), &status) == 0 && S_ISDIR(status.st_mode)) {
        return {};
    }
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
            return true;
        default:
            return rune < 0x20;
    }
}

}  // namespace

std::pair<bool, std::optional<Error>> ExistsPath(const std::string& path) {
    struct stat status {};
    if (::stat(path.c_str(), &status) == 0) return {true, std::nullopt};
    if (errno == ENOENT) return {false, std::nullopt};
    return {true, SystemError("stat", path, errno)};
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
    // Trim white space characters at both ends, multi-byte ones included.
    std::size_t begin = 0;
    while (begin < name.size()) {
        const DecodedRune decoded = DecodeRune(name, begin);
        if (!decoded.valid || !IsWhiteSpace(decoded.rune)) break;
        begin += decoded.size;
    }
    std::size_t end = begin;  // one past the last character that is not white space
    for (std::size_t at = begin; at < name.size();) {
        const DecodedRune decoded = DecodeRune(name, at);
        at += decoded.size;
        if (!decoded.valid || !IsWhiteSpace(decoded.rune)) end = at;
    }

    std::string out;
    out.reserve(end - begin);
    for (std::size_t at = begin; at < end;) {
        const DecodedRune decoded = DecodeRune(name, at);
        if (!(decoded.valid && IsRemovedCharacter(decoded.rune))) {
            out.append(name.substr(at, decoded.size));
        }
        at += decoded.size;
    }
    if (out == "." || out == "..") return {};
    return out;
}

}  // namespace tunegrab::utils
