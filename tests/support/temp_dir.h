// Scratch directories for tests, removed with everything in them.
#pragma once

#include <filesystem>
#include <string>
#include <vector>

namespace tunegrab::testing {

class TempDir {
public:
    TempDir();
    ~TempDir();
    TempDir(const TempDir&) = delete;
    TempDir& operator=(const TempDir&) = delete;

    const std::filesystem::path& path() const { return path_; }
    std::filesystem::path operator/(const std::string& name) const { return path_ / name; }

private:
    std::filesystem::path path_;
};

// Makes the directory the working directory for the scope.
class ScopedWorkingDirectory {
public:
    explicit ScopedWorkingDirectory(const std::filesystem::path& directory);
    ~ScopedWorkingDirectory();
    ScopedWorkingDirectory(const ScopedWorkingDirectory&) = delete;
    ScopedWorkingDirectory& operator=(const ScopedWorkingDirectory&) = delete;

private:
    std::filesystem::path previous_;
};

std::string ReadText(const std::filesystem::path& path);
void WriteText(const std::filesystem::path& path, const std::string& text);
// The permission bits of the file (e.g. 0600).
unsigned PermissionBits(const std::filesystem::path& path);
// The program's temporary files ("NAME.part-XXXXXX") anywhere beneath the
// directory.
std::vector<std::string> TemporaryFilesUnder(const std::filesystem::path& directory);

}  // namespace tunegrab::testing
