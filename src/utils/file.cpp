#include "utils/file.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <sys/statvfs.h>
#include <sys/uio.h>
#include <unistd.h>

#include <algorithm>
#include <array>
#include <cerrno>
#include <climits>
#include <cstdint>
#include <cstdlib>
#include <filesystem>
#include <map>
#include <mutex>
#include <set>
#include <span>
#include <vector>

#include "utils/path.h"

namespace tunegrab::utils {
namespace {

// The temporary files that exist right now, so that an interrupted run can
// take them away with it.
struct TemporaryFiles {
    std::mutex mu;
    std::set<std::string> paths;
};

TemporaryFiles& Temporaries() {
    static TemporaryFiles* files = new TemporaryFiles;  // used until the process ends
    return *files;
}

constexpr std::string_view kTemporarySuffix = ".part-XXXXXX";

// Where the last element of the path begins.
std::size_t NameStart(const std::string& path) {
    return path.rfind('/') + 1;  // npos + 1 is 0
}

// The mkostemp pattern for a file beside the target. Its name starts with the
// target's, shortened (at a character boundary) where the suffix would make
// it longer than a directory entry may be, so that every target whose own
// name fits can be written.
std::string TemporaryPattern(const std::string& target) {
    const std::size_t name_start = NameStart(target);
    std::size_t name_end = target.size();
    const std::size_t room = kLongestFileName - kTemporarySuffix.size();
    if (name_end - name_start > room) {
        name_end = name_start + room;
        while (name_end > name_start &&
               (static_cast<unsigned char>(target[name_end]) & 0xC0) == 0x80) {
            --name_end;
        }
    }
    return target.substr(0, name_end) + std::string(kTemporarySuffix);
}

void Untrack(const std::string& path) {
    std::lock_guard lock(Temporaries().mu);
    Temporaries().paths.erase(path);
}

// Writes the parts in order, all of them, going on where a write stopped
// short.
Result<> WriteAll(int fd, const std::string& path, std::span<iovec> parts) {
    std::size_t first = 0;
    while (first < parts.size()) {
        if (parts[first].iov_len == 0) {
            ++first;
            continue;
        }
        const ssize_t written = ::writev(fd, &parts[first], static_cast<int>(parts.size() - first));
        if (written < 0 && errno == EINTR) continue;
        if (written < 0) return std::unexpected(SystemError("write", path, errno));
        for (auto left = static_cast<std::size_t>(written); left > 0;) {
            const std::size_t taken = std::min(left, parts[first].iov_len);
            parts[first].iov_base = static_cast<char*>(parts[first].iov_base) + taken;
            parts[first].iov_len -= taken;
            left -= taken;
            if (parts[first].iov_len == 0) ++first;
        }
    }
    return {};
}

std::size_t PageSize() {
    const long size = ::sysconf(_SC_PAGESIZE);
    return size > 0 ? static_cast<std::size_t>(size) : 4096;
}

}  // namespace

mode_t FileCreationMask() {
    // umask() can only be read by setting it, which would race with files
    // created on other threads; the kernel reports it here instead.
    static const mode_t mask = [] {
        auto status = ReadFile("/proc/self/status", 64 * 1024);
        if (status) {
            const auto at = status->find("Umask:");
            if (at != std::string::npos) {
                return static_cast<mode_t>(std::strtoul(status->c_str() + at + 6, nullptr, 8));
            }
        }
        return static_cast<mode_t>(022);
    }();
    return mask;
}

void RemoveTemporaryFilesBeforeExit() {
    // The registry stays locked for good: a thread that goes on to create,
    // commit or discard a temporary file waits there until the process
    // ends, so it neither leaves a new one behind nor gets to report the
    // transfer that was cut off as a failure of its own.
    Temporaries().mu.lock();
    for (const std::string& path : Temporaries().paths) ::unlink(path.c_str());
    Temporaries().paths.clear();
}

Result<std::uint64_t> FreeBytes(const std::string& path) {
    struct statvfs status {};
    if (::statvfs(path.c_str(), &status) != 0) {
        return std::unexpected(SystemError("statvfs", path, errno));
    }
    return static_cast<std::uint64_t>(status.f_bavail) * status.f_frsize;
}

namespace {

// Opened without blocking: a FIFO opened for reading would wait for a
// writer for ever.
Result<int> OpenRegularFile(const std::string& path, struct stat& status) {
    const int fd = ::open(path.c_str(), O_RDONLY | O_CLOEXEC | O_NONBLOCK);
    if (fd < 0) return std::unexpected(SystemError("open", path, errno));
    if (::fstat(fd, &status) != 0) {
        const int error = errno;
        ::close(fd);
        return std::unexpected(SystemError("stat", path, error));
    }
    if (!S_ISREG(status.st_mode)) {
        ::close(fd);
        return std::unexpected(Errorf("read {}: not a regular file", path));
    }
    return fd;
}

}  // namespace

Result<std::string> ReadFile(const std::string& path, std::size_t max_bytes) {
    struct stat status {};
    auto fd = OpenRegularFile(path, status);
    if (!fd) return std::unexpected(fd.error());
    struct Closer {
        int fd;
        ~Closer() { ::close(fd); }
    } closer{*fd};
    if (static_cast<std::uintmax_t>(status.st_size) > max_bytes) {
        return std::unexpected(Errorf("read {}: larger than {} bytes", path, max_bytes));
    }
    // Checked as it grows too: the size a file announces is not always what
    // it holds.
    return ReadAll(*fd, path, max_bytes);
}

Result<std::unique_ptr<FileReadBuffer>> FileReadBuffer::Open(const std::string& path) {
    struct stat status {};
    auto fd = OpenRegularFile(path, status);
    if (!fd) return std::unexpected(fd.error());
    return std::unique_ptr<FileReadBuffer>(new FileReadBuffer(path, *fd));
}

FileReadBuffer::~FileReadBuffer() { ::close(fd_); }

FileReadBuffer::int_type FileReadBuffer::underflow() {
    if (gptr() < egptr()) return traits_type::to_int_type(*gptr());
    if (failure_) return traits_type::eof();
    for (;;) {
        const ssize_t got = ::read(fd_, chunk_, sizeof chunk_);
        if (got < 0 && errno == EINTR) continue;
        if (got < 0) {
            failure_ = SystemError("read", path_, errno);
            return traits_type::eof();
        }
        if (got == 0) return traits_type::eof();
        setg(chunk_, chunk_, chunk_ + got);
        return traits_type::to_int_type(*gptr());
    }
}

Result<std::string> ReadAll(int fd, const std::string& name, std::size_t max_bytes) {
    std::string content;
    char chunk[16 * 1024];
    for (;;) {
        const ssize_t got = ::read(fd, chunk, sizeof chunk);
        if (got < 0 && errno == EINTR) continue;
        if (got < 0) return std::unexpected(SystemError("read", name, errno));
        if (got == 0) break;
        if (content.size() + static_cast<std::size_t>(got) > max_bytes) {
            return std::unexpected(Errorf("read {}: larger than {} bytes", name, max_bytes));
        }
        content.append(chunk, static_cast<size_t>(got));
    }
    return content;
}

Result<ReplacementFile> ReplacementFile::Create(const std::string& target, mode_t mode) {
    // A target that is too long a name, or a directory, could never be
    // replaced by the file; better to say so before anything is written.
    if (target.size() - NameStart(target) > kLongestFileName) {
        return std::unexpected(SystemError("open", target, ENAMETOOLONG));
    }
    if (IsDirectory(target)) return std::unexpected(SystemError("open", target, EISDIR));
    const std::string pattern = TemporaryPattern(target);
    std::vector<char> name(pattern.begin(), pattern.end());
    name.push_back('\0');
    // Created and registered under one lock, so that an interrupt either
    // finds the file registered or comes before it exists.
    std::unique_lock lock(Temporaries().mu);
    const int fd = ::mkostemp(name.data(), O_CLOEXEC);
    if (fd < 0) return std::unexpected(SystemError("open", target, errno));
    ReplacementFile file(target, name.data(), fd);
    Temporaries().paths.insert(file.temporary_path_);
    lock.unlock();
    if (::fchmod(fd, mode & ~FileCreationMask()) != 0) {
        return std::unexpected(SystemError("chmod", name.data(), errno));
    }
    return file;
}

ReplacementFile::ReplacementFile(ReplacementFile&& other) noexcept
    : target_(std::move(other.target_)),
      temporary_path_(std::move(other.temporary_path_)),
      fd_(other.fd_),
      held_(std::move(other.held_)),
      held_from_(other.held_from_),
      handed_(other.handed_),
      settled_(other.settled_),
      owns_temporary_(other.owns_temporary_) {
    other.fd_ = -1;
    other.owns_temporary_ = false;
}

ReplacementFile::~ReplacementFile() { Discard(); }

void ReplacementFile::Discard() {
    if (fd_ >= 0) {
        ::close(fd_);
        fd_ = -1;
    }
    if (owns_temporary_) {
        ::unlink(temporary_path_.c_str());
        Untrack(temporary_path_);
        owns_temporary_ = false;
    }
}

Result<> ReplacementFile::Write(std::string_view bytes) {
    static const off_t page = static_cast<off_t>(PageSize());
    // The bytes up to the last page boundary they reach go now, those held
    // first.
    const off_t end = held_from_ + static_cast<off_t>(held_.size() + bytes.size());
    const off_t boundary = end - end % page;
    if (boundary <= held_from_) {
        held_.append(bytes);
        return {};
    }
    const auto from_bytes = static_cast<std::size_t>(boundary - held_from_) - held_.size();
    std::array<iovec, 2> parts{iovec{held_.data(), held_.size()},
                               iovec{const_cast<char*>(bytes.data()), from_bytes}};
    if (auto wrote = WriteAll(fd_, temporary_path_, parts); !wrote) return wrote;
    held_from_ = boundary;
    held_.assign(bytes.substr(from_bytes));
    return {};
}

Result<> ReplacementFile::Flush() {
    iovec held{held_.data(), held_.size()};
    if (auto wrote = WriteAll(fd_, temporary_path_, {&held, 1}); !wrote) return wrote;
    held_from_ += static_cast<off_t>(held_.size());
    held_.clear();
    return {};
}

Result<> ReplacementFile::TakeFrom(int pipe, std::int64_t bytes) {
    if (auto flushed = Flush(); !flushed) return flushed;
    while (bytes > 0) {
        const ssize_t moved =
            ::splice(pipe, nullptr, fd_, nullptr, static_cast<std::size_t>(bytes), SPLICE_F_MOVE);
        if (moved < 0 && errno == EINTR) continue;
        // An empty pipe (0) would mean bytes promised that are not there.
        if (moved <= 0) {
            return std::unexpected(SystemError("write", temporary_path_, moved < 0 ? errno : EIO));
        }
        held_from_ += moved;
        bytes -= moved;
    }
    return {};
}

void ReplacementFile::WriteBehind() {
    // As far as the writer has come; the offset is the writer's own.
    const off_t end = ::lseek(fd_, 0, SEEK_CUR);
    if (end <= handed_) return;
    static_cast<void>(::sync_file_range(fd_, handed_, end - handed_, SYNC_FILE_RANGE_WRITE));
    if (handed_ > settled_) {
        static_cast<void>(::sync_file_range(
            fd_, settled_, handed_ - settled_,
            SYNC_FILE_RANGE_WAIT_BEFORE | SYNC_FILE_RANGE_WRITE | SYNC_FILE_RANGE_WAIT_AFTER));
        static_cast<void>(::posix_fadvise(fd_, settled_, handed_ - settled_, POSIX_FADV_DONTNEED));
        settled_ = handed_;
    }
    handed_ = end;
}

namespace {

// A rename is on the disk only once its directory is synced. Commits in one
// directory at once share that sync: one that begins after a rename covers
// it, so a run of many tracks syncs its directory far fewer times than it
// renames.
Result<> SyncDirectoryAfterRename(const std::string& directory) {
    struct Renames {
        std::uint64_t made = 0;    // renames so far
        std::uint64_t synced = 0;  // of them, those a finished sync covers
    };
    static std::mutex mu;
    static std::map<std::string, Renames>* const directories = new std::map<std::string, Renames>;
    std::uint64_t covers = 0;
    {
        std::lock_guard lock(mu);
        Renames& renames = (*directories)[directory];
        covers = ++renames.made;
    }
    const int fd = ::open(directory.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
    if (fd < 0) return std::unexpected(SystemError("open", directory, errno));
    {
        std::lock_guard lock(mu);
        Renames& renames = (*directories)[directory];
        if (renames.synced >= covers) {
            ::close(fd);
            return {};
        }
        covers = renames.made;  // every rename made by now
    }
    const int synced = ::fsync(fd);
    const int error = errno;
    ::close(fd);
    // Some file systems cannot sync a directory; their renames are as safe
    // as they get.
    if (synced != 0 && error != EINVAL)
        return std::unexpected(SystemError("sync", directory, error));
    std::lock_guard lock(mu);
    Renames& renames = (*directories)[directory];
    renames.synced = std::max(renames.synced, covers);
    return {};
}

}  // namespace

Result<> ReplacementFile::Settle() {
    if (auto flushed = Flush(); !flushed) return flushed;
    // Where the file system cannot hand a range over, a whole sync does.
    if (::sync_file_range(fd_, 0, 0,
                          SYNC_FILE_RANGE_WAIT_BEFORE | SYNC_FILE_RANGE_WRITE |
                              SYNC_FILE_RANGE_WAIT_AFTER) != 0 &&
        ::fsync(fd_) != 0) {
        return std::unexpected(SystemError("sync", temporary_path_, errno));
    }
    return {};
}

Result<> ReplacementFile::CommitSettled() { return PutInPlace(); }

Result<> ReplacementFile::Commit() {
    if (auto committed = CommitLeavingDirectory(); !committed) return committed;
    return SyncDirectoryOf(target_);
}

Result<> ReplacementFile::CommitLeavingDirectory() {
    if (auto flushed = Flush(); !flushed) return flushed;
    if (::fsync(fd_) != 0) return std::unexpected(SystemError("sync", temporary_path_, errno));
    return PutInPlace();
}

Result<> ReplacementFile::SyncDirectoryOf(const std::string& target) {
    const std::string directory = std::filesystem::path(target).parent_path().string();
    return SyncDirectoryAfterRename(directory.empty() ? "." : directory);
}

Result<> ReplacementFile::PutInPlace() {
    const int fd = fd_;
    fd_ = -1;
    if (::close(fd) != 0) return std::unexpected(SystemError("close", temporary_path_, errno));
    if (::rename(temporary_path_.c_str(), target_.c_str()) != 0) {
        return std::unexpected(SystemError("rename", target_, errno));
    }
    Untrack(temporary_path_);
    owns_temporary_ = false;
    return {};
}

}  // namespace tunegrab::utils
