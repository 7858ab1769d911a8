// A file as the tag library reads and writes it, with every write checked:
// TagLib's own file stream drops write errors, so a tag write that met a
// full disk would leave a cut file that looks whole.
#pragma once

#include <taglib/tiostream.h>

#include <cstdint>
#include <optional>
#include <string>

#include "utils/error.h"

namespace tunegrab::media {

class CheckedFileStream final : public TagLib::IOStream {
public:
    // Opens the file for reading and writing; no write may make it longer
    // than `most_bytes`, which a write that tries fails instead.
    CheckedFileStream(const std::string& path, std::int64_t most_bytes);
    ~CheckedFileStream() override;
    CheckedFileStream(const CheckedFileStream&) = delete;
    CheckedFileStream& operator=(const CheckedFileStream&) = delete;

    // The first write, move or cut of the file that failed, if one did:
    // from then on the file is no longer whole, and nothing more is written.
    const std::optional<Error>& Failure() const { return failure_; }

    TagLib::FileName name() const override;
    TagLib::ByteVector readBlock(unsigned long length) override;
    void writeBlock(const TagLib::ByteVector& data) override;
    void insert(const TagLib::ByteVector& data, unsigned long start = 0,
                unsigned long replace = 0) override;
    void removeBlock(unsigned long start = 0, unsigned long length = 0) override;
    bool readOnly() const override { return false; }
    bool isOpen() const override { return fd_ >= 0; }
    void seek(long offset, Position position = Beginning) override;
    long tell() const override { return static_cast<long>(position_); }
    long length() override;
    void truncate(long length) override;

private:
    // Up to `size` bytes from `at`, fewer at the end of the file or on an
    // error.
    std::size_t ReadAt(std::int64_t at, char* data, std::size_t size);
    bool WriteAt(std::int64_t at, const char* data, std::size_t size);
    // Moves the bytes from `from` to the end of the file so that they start
    // at `to`.
    bool MoveTail(std::int64_t from, std::int64_t to);
    void Fail(Error error);

    std::string path_;
    int fd_ = -1;
    std::int64_t position_ = 0;
    const std::int64_t most_bytes_;
    std::optional<Error> failure_;
};

}  // namespace tunegrab::media
