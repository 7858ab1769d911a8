// Reading a whole file, and replacing one so that readers only ever see the
// old or the complete new content.
#pragma once

#include <sys/types.h>

#include <cstdint>
#include <string>
#include <string_view>

#include "utils/error.h"

namespace tunegrab::utils {

// The whole content of the regular file at the path (a link to one is
// followed). Anything else, a FIFO or a device in its place, fails at once
// without being read or waited on, and so does a file beyond max_bytes.
Result<std::string> ReadFile(const std::string& path, std::size_t max_bytes);

// The bytes that an unprivileged writer may still put on the file system
// that holds the path.
Result<std::uint64_t> FreeBytes(const std::string& path);

// The process's file-creation mask, read without changing it.
mode_t FileCreationMask();

// Removes every temporary file that a ReplacementFile still owns; from then
// on every thread that creates, commits or discards one waits until the
// process ends. Meant for an interrupted process on its way out, on a thread
// that owns no ReplacementFile and calls _exit next.
void RemoveTemporaryFilesBeforeExit();

// A new file for `target`, written under a unique temporary name beside it
// ("target.part-XXXXXX", the target's name shortened where that would be
// too long for a directory entry) and renamed onto the target by Commit.
// Until then the target is untouched; a file that is never committed is
// removed.
class ReplacementFile {
public:
    // The file gets `mode` less the file-creation mask.
    static Result<ReplacementFile> Create(const std::string& target, mode_t mode);

    ReplacementFile(ReplacementFile&& other) noexcept;
    ReplacementFile& operator=(ReplacementFile&&) = delete;
    ReplacementFile(const ReplacementFile&) = delete;
    ReplacementFile& operator=(const ReplacementFile&) = delete;
    ~ReplacementFile();

    Result<> Write(std::string_view bytes);
    // Starts writing to the disk what was written so far, without waiting
    // for it, so that Commit has little left to wait for; safe while another
    // thread writes. A failure here is met again, and reported, by Commit.
    void StartWriteback() const;
    // Flushes the bytes to the disk, then puts the file in the target's place.
    Result<> Commit();

    const std::string& TemporaryPath() const { return temporary_path_; }

private:
    ReplacementFile(std::string target, std::string temporary_path, int fd)
        : target_(std::move(target)), temporary_path_(std::move(temporary_path)), fd_(fd) {}
    void Discard();

    std::string target_;
    std::string temporary_path_;
    int fd_ = -1;
    bool owns_temporary_ = true;  // until it is renamed or removed
};

}  // namespace tunegrab::utils
