// Path helpers shared by the workspace set-up and the track download.
#pragma once

#include <climits>
#include <cstddef>
#include <optional>
#include <string>
#include <string_view>
#include <utility>

#include "utils/error.h"

namespace tunegrab::utils {

// Whether something is at the path (links followed). A path that cannot be
// examined for any reason but its absence (or a name too long to exist)
// counts as existing, together with the failure.
std::pair<bool, std::optional<Error>> ExistsPath(const std::string& path);

// Whether a directory is at the path (links followed).
bool IsDirectory(const std::string& path);

// Whether the path names a regular file of 0 bytes (following links).
bool IsEmptyFile(const std::string& path);

// Creates the directory and its missing parents (mode 755) unless something
// already exists at the path; an existing file is no error here.
Result<> BuildPathIfNotExist(const std::string& path);

// Makes a service-supplied name safe as one path element: outer white space
// trimmed, the characters \ / : * ? " < > |, control characters (C0, C1
// and DEL) and the marks that change the direction of text removed, and
// "." or ".." reduced to the empty text.
std::string TrimInvalidFilePathChars(std::string_view name);

// The longest name a directory entry may have on the file systems we write to.
inline constexpr std::size_t kLongestFileName = NAME_MAX;

// The name shortened, where it is longer than a directory entry may be, at
// a character boundary so that it fits, white space at the cut dropped: a
// file's before its extension, which stays ("…name.mp3"), a directory's at
// its end. A name that fits is given back as it is. `most` bytes may be
// taken instead, to leave room for what will be added.
enum class Cut { kBeforeExtension, kAtEnd };
std::string FitName(std::string_view name, Cut cut_at, std::size_t most = kLongestFileName);

}  // namespace tunegrab::utils
