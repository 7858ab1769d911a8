// In-place reversal of a byte sequence.
#pragma once

#include <span>

namespace tunegrab::utils {

// Reverses the bytes in place and hands the same sequence back.
template <class Byte>
std::span<Byte> BytesReverse(std::span<Byte> bytes) {
    for (std::size_t i = 0; bytes.size() > 1 && i < bytes.size() - 1 - i; ++i) {
        std::swap(bytes[i], bytes[bytes.size() - 1 - i]);
    }
    return bytes;
}

}  // namespace tunegrab::utils
