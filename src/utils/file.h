// Reading a whole file, and replacing one so that readers only ever see the
// old or the complete new content.
#pragma once

#include <sys/types.h>

#include <cstdint>
#include <memory>
#include <optional>
#include <streambuf>
#include <string>
#include <string_view>

#include "utils/error.h"

namespace tunegrab::utils {

// The whole content of the regular file at the path (a link to one is
// followed). Anything else, a FIFO or a device in its place, fails at once
// without being read or waited on, and so does a file beyond max_bytes.
Result<std::string> ReadFile(const std::string& path, std::size_t max_bytes);

// The regular file at the path, opened as ReadFile opens it, read a chunk
// at a time as a stream: for files too large to hold whole.
class FileReadBuffer : public std::streambuf {
public:
    static Result<std::unique_ptr<FileReadBuffer>> Open(const std::string& path);

    FileReadBuffer(const FileReadBuffer&) = delete;
    FileReadBuffer& operator=(const FileReadBuffer&) = delete;
    ~FileReadBuffer() override;

    // A read that failed; the stream then ends there.
    const std::optional<Error>& Failure() const { return failure_; }

protected:
    int_type underflow() override;

private:
    FileReadBuffer(std::string path, int fd) : path_(std::move(path)), fd_(fd) {}

    std::string path_;
    int fd_;
    char chunk_[64 * 1024];
    std::optional<Error> failure_;
};

// Everything the descriptor gives up to its end, read as it comes (a pipe,
// standard input), failing once it goes past max_bytes; `name` names it in
// the errors.
Result<std::string> ReadAll(int fd, const std::string& name, std::size_t max_bytes);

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

    // Writes whole pages and holds back the part of the last one that the
    // bytes do not fill (less than a page), for the next write or Flush: a
    // write that ends inside a page has the kernel first zero the rest of
    // it, which the next write then overwrites. Readers of the temporary
    // file see what was written once Flush has run.
    Result<> Write(std::string_view bytes);
    // Writes what Write held back.
    Result<> Flush();
    // Moves exactly `bytes` bytes from the pipe to the file's end, inside
    // the kernel (splice(2)), after what Write held back.
    Result<> TakeFrom(int pipe, std::int64_t bytes);
    // Hands what was written since the last call to the disk, and lets the
    // page cache go of what the call before handed over, once that is on
    // the disk: a large file leaves Commit little to wait for, and takes no
    // room from what the machine caches for others. Safe while another
    // thread writes, from one thread at a time. A failure here is met
    // again, and reported, by Commit.
    void WriteBehind();
    // Flushes the bytes to the disk, then puts the file in the target's place
    // and syncs the directory, so that the new name survives a crash too.
    // Nothing written is held back from it.
    Result<> Commit();
    // For a small file that goes with another (a track's lyrics), at less
    // cost than Commit: Settle hands its bytes to the disk and waits until
    // they are written, without a sync of its own; CommitSettled then puts
    // it in the target's place, and the directory's sync that follows
    // (SyncDirectoryOf, shared with the commits around it) makes the bytes
    // and the new name last together. A journalling file system (ext4, xfs)
    // commits a file's written blocks no later than a rename that follows
    // them, so a crash leaves the file whole or not there.
    Result<> Settle();
    Result<> CommitSettled();
    // Commit, leaving the directory's sync to SyncDirectoryOf: a file and
    // those that go with it in one directory (a track and its lyrics) then
    // cost one sync of it, not one each.
    Result<> CommitLeavingDirectory();
    // Syncs the directory of the target, so that the renames made into it
    // survive a crash.
    static Result<> SyncDirectoryOf(const std::string& target);

    const std::string& TemporaryPath() const { return temporary_path_; }

private:
    ReplacementFile(std::string target, std::string temporary_path, int fd)
        : target_(std::move(target)), temporary_path_(std::move(temporary_path)), fd_(fd) {}
    void Discard();
    // Closes the file and renames it to the target.
    Result<> PutInPlace();

    std::string target_;
    std::string temporary_path_;
    int fd_ = -1;
    std::string held_;     // the start of a page not yet full
    off_t held_from_ = 0;  // where in the file it goes
    // Touched by WriteBehind alone: the bytes before handed_ are on their
    // way to the disk, those before settled_ on it.
    off_t handed_ = 0;
    off_t settled_ = 0;
    bool owns_temporary_ = true;  // until it is renamed or removed
};

}  // namespace tunegrab::utils
