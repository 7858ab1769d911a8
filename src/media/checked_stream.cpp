/*
 * Carries TagLib's reads and edits to one open descriptor, using offsets passed with each call
 * rather than the kernel's file position. Sequential reads and writes go through position_, while
 * inserts and removals first shift the tail of the file in pieces and leave position_ alone. The
 * overriding methods that edit return nothing, so the first error is kept in failure_, which turns
 * later writes and cuts into no-ops; a caller learns the outcome from Failure() once the library
 * is done.
 */
#include "media/checked_stream.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <vector>

namespace tunegrab::media {
namespace {

// Moved a piece at a time: a tag that grows at the head of a long file
// shifts all of it.
constexpr std::size_t kMovePiece = 1 << 20;

}  // namespace

CheckedFileStream::CheckedFileStream(const std::string& path, std::int64_t most_bytes)
    : path_(path), most_bytes_(most_bytes) {
    // A failed open does not throw: fd_ stays negative, reads come back empty and the length is 0.
    fd_ = ::open(path.c_str(), O_RDWR | O_CLOEXEC);
    if (fd_ < 0) Fail(SystemError("open", path, errno));
}

CheckedFileStream::~CheckedFileStream() {
    if (fd_ >= 0) ::close(fd_);
}

TagLib::FileName CheckedFileStream::name() const { return path_.c_str(); }

void CheckedFileStream::Fail(Error error) {
    // Later errors tend to follow from the first, so that one is kept.
    if (!failure_) failure_ = std::move(error);
}

TagLib::ByteVector CheckedFileStream::readBlock(unsigned long length) {
    if (fd_ < 0 || length == 0) return {};
    // Never more than the file holds: a length read from a damaged header
    // must not become an allocation of that size.
    const std::int64_t left = std::max<std::int64_t>(this->length() - position_, 0);
    // The cap at 1 GiB comes before the signed cast, so a huge length cannot turn negative; with
    // 100 bytes left, a request for 4 GiB becomes 100.
    const auto wanted = static_cast<std::size_t>(std::min<std::int64_t>(
        static_cast<std::int64_t>(std::min<unsigned long>(length, 1UL << 30)), left));
    TagLib::ByteVector block(static_cast<unsigned int>(wanted), 0);
    const std::size_t got = ReadAt(position_, block.data(), wanted);
    block.resize(static_cast<unsigned int>(got));
    position_ += static_cast<std::int64_t>(got);
    return block;
}

std::size_t CheckedFileStream::ReadAt(std::int64_t at, char* data, std::size_t size) {
    std::size_t got = 0;
    while (got < size) {
        const ssize_t read = ::pread(fd_, data + got, size - got,
                                     static_cast<off_t>(at + static_cast<std::int64_t>(got)));
        if (read < 0 && errno == EINTR) continue;
        if (read <= 0) break;
        got += static_cast<std::size_t>(read);
    }
    return got;
}

bool CheckedFileStream::WriteAt(std::int64_t at, const char* data, std::size_t size) {
    if (failure_ || fd_ < 0) return false;
    // Checked before any byte goes out: 20 bytes at 90 under a limit of 100 would end at 110, so
    // this call writes nothing.
    if (at + static_cast<std::int64_t>(size) > most_bytes_) {
        Fail(
            Errorf("{}: writing the tags would make the file {} bytes, more than the {} "
                   "that the file and its tags take",
                   path_, static_cast<long long>(at + static_cast<std::int64_t>(size)),
                   static_cast<long long>(most_bytes_)));
        return false;
    }
    for (std::size_t done = 0; done < size;) {
        const ssize_t wrote = ::pwrite(fd_, data + done, size - done,
                                       static_cast<off_t>(at + static_cast<std::int64_t>(done)));
        if (wrote < 0 && errno == EINTR) continue;
        if (wrote <= 0) {
            // A write of zero bytes sets no errno, so it is reported as a full disk.
            Fail(SystemError("write", path_, wrote < 0 ? errno : ENOSPC));
            return false;
        }
        done += static_cast<std::size_t>(wrote);
    }
    return true;
}

void CheckedFileStream::writeBlock(const TagLib::ByteVector& data) {
    if (WriteAt(position_, data.data(), data.size())) {
        position_ += static_cast<std::int64_t>(data.size());
    }
}

bool CheckedFileStream::MoveTail(std::int64_t from, std::int64_t to) {
    const std::int64_t end = length();
    if (from == to) return true;
    // Removing 50 bytes at 80 from a file of 100 gives from 130 and to 80, and the file is cut to
    // 80.
    if (from >= end) {
        // Nothing to move; a removal that reaches the end cuts the file.
        if (to < end) truncate(static_cast<long>(to));
        return !failure_;
    }
    std::vector<char> piece(kMovePiece);
    const auto move = [&](std::int64_t at, std::size_t size) {
        errno = 0;  // a file that ends early sets none
        if (ReadAt(at, piece.data(), size) != size) {
            Fail(SystemError("read", path_, errno != 0 ? errno : EIO));
            return false;
        }
        return WriteAt(at + (to - from), piece.data(), size);
    };
    // The first piece written ends at the file's final size, so a move past the limit fails before
    // anything is overwritten.
    if (to > from) {
        // Growing: from the end backwards, so that nothing is written over
        // before it has moved.
        for (std::int64_t at = end; at > from;) {
            const auto size = static_cast<std::size_t>(
                std::min<std::int64_t>(at - from, static_cast<std::int64_t>(kMovePiece)));
            at -= static_cast<std::int64_t>(size);
            if (!move(at, size)) return false;
        }
        return true;
    }
    // Shrinking runs front to back, as each piece lands before its source and covers only bytes
    // already moved or being dropped.
    for (std::int64_t at = from; at < end;) {
        const auto size = static_cast<std::size_t>(
            std::min<std::int64_t>(end - at, static_cast<std::int64_t>(kMovePiece)));
        if (!move(at, size)) return false;
        at += static_cast<std::int64_t>(size);
    }
    // The old end still holds leftover bytes: moving 30 to 10 in a file of 100 leaves 80.
    truncate(static_cast<long>(end - (from - to)));
    return !failure_;
}

void CheckedFileStream::insert(const TagLib::ByteVector& data, unsigned long start,
                               unsigned long replace) {
    const auto at = static_cast<std::int64_t>(start);
    // The tail moves first, since data longer than what it replaces would overwrite it; if the
    // move fails, the data is not written.
    if (!MoveTail(at + static_cast<std::int64_t>(replace),
                  at + static_cast<std::int64_t>(data.size()))) {
        return;
    }
    WriteAt(at, data.data(), data.size());
}

void CheckedFileStream::removeBlock(unsigned long start, unsigned long length) {
    const auto at = static_cast<std::int64_t>(start);
    MoveTail(at + static_cast<std::int64_t>(length), at);
}

void CheckedFileStream::seek(long offset, Position position) {
    const std::int64_t base = position == Beginning ? 0
                              : position == Current ? position_
                                                    : length();
    // A place past the end is allowed, and readBlock returns nothing there.
    position_ = std::max<std::int64_t>(base + offset, 0);
}

long CheckedFileStream::length() {
    // Asked of the system each time, so that moves and cuts count at once.
    struct stat status {};
    if (fd_ < 0 || ::fstat(fd_, &status) != 0) return 0;
    return static_cast<long>(status.st_size);
}

void CheckedFileStream::truncate(long length) {
    if (failure_ || fd_ < 0) return;
    // ftruncate can also lengthen a file, so the limit holds here too.
    if (length > most_bytes_) {
        Fail(Errorf("{}: the tags would make the file {} bytes, more than {}", path_, length,
                    static_cast<long long>(most_bytes_)));
        return;
    }
    if (::ftruncate(fd_, static_cast<off_t>(length)) != 0) {
        Fail(SystemError("truncate", path_, errno));
    }
}

}  // namespace tunegrab::media
