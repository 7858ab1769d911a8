#include "utils/utf8_stream.h"

#include <string_view>

#include "utils/utf8.h"

namespace tunegrab::utils {
namespace {

// The bytes of a character whose first byte this is; 1 for any byte that
// cannot start one, which repair replaces on its own.
std::size_t CharacterLength(unsigned char lead) {
    if (lead >= 0xF0 && lead <= 0xF4) return 4;
    if (lead >= 0xE0 && lead <= 0xEF) return 3;
    if (lead >= 0xC2 && lead <= 0xDF) return 2;
    return 1;
}

// Where the bytes end that can be repaired now: before a last character
// whose bytes have not all come yet.
std::size_t CompleteUpTo(const char* bytes, std::size_t size) {
    for (std::size_t back = 1; back <= 4 && back <= size; ++back) {
        const auto byte = static_cast<unsigned char>(bytes[size - back]);
        if ((byte & 0xC0) == 0x80) continue;  // a continuation byte: look further back
        return CharacterLength(byte) > back ? size - back : size;
    }
    return size;
}

}  // namespace

Utf8RepairingBuffer::Utf8RepairingBuffer(std::streambuf& source, std::size_t chunk_bytes)
    : source_(source), raw_(chunk_bytes < 4 ? 4 : chunk_bytes) {}

std::size_t Utf8RepairingBuffer::Consumed() const {
    return handed_ - static_cast<std::size_t>(egptr() - gptr());
}

void Utf8RepairingBuffer::LimitFromHere(std::size_t most) {
    const std::size_t here = Consumed();
    limit_at_ = most > std::numeric_limits<std::size_t>::max() - here
                    ? std::numeric_limits<std::size_t>::max()
                    : here + most;
    limited_ = false;
}

Utf8RepairingBuffer::int_type Utf8RepairingBuffer::underflow() {
    if (gptr() < egptr()) return traits_type::to_int_type(*gptr());
    if (handed_ >= limit_at_) {
        limited_ = true;
        return traits_type::eof();
    }
    repaired_.clear();
    while (repaired_.empty()) {
        const std::streamsize got = source_.sgetn(
            raw_.data() + carried_, static_cast<std::streamsize>(raw_.size() - carried_));
        const bool at_end = got <= 0;
        const std::size_t size = carried_ + (at_end ? 0 : static_cast<std::size_t>(got));
        if (size == 0) return traits_type::eof();
        const std::size_t complete = at_end ? size : CompleteUpTo(raw_.data(), size);
        repaired_ = ToValidUtf8(std::string_view(raw_.data(), complete));
        carried_ = size - complete;
        std::copy(raw_.begin() + static_cast<std::ptrdiff_t>(complete),
                  raw_.begin() + static_cast<std::ptrdiff_t>(size), raw_.begin());
    }
    handed_ += repaired_.size();
    setg(repaired_.data(), repaired_.data(), repaired_.data() + repaired_.size());
    return traits_type::to_int_type(*gptr());
}

}  // namespace tunegrab::utils
