#include "provider/qq/sign.h"

#include <array>
#include <cctype>
#include <cstddef>

#include "utils/digest.h"

namespace tunegrab::provider::qq {
namespace {

// Which digits of the digest's hex text open and close the signature.
constexpr std::array<std::size_t, 7> kHead{23, 14, 6, 36, 16, 7, 19};
constexpr std::array<std::size_t, 8> kTail{16, 1, 32, 12, 19, 27, 8, 5};
// What the digest's bytes are XORed with before their base64 text is taken.
constexpr std::array<unsigned char, 20> kMask{89,  39,  179, 150, 218, 82,  58,  252, 177, 52,
                                              186, 123, 120, 64,  242, 133, 143, 161, 121, 179};

}  // namespace

std::string ZzcSign(std::string_view body) {
    std::array<unsigned char, 20> digest = utils::Sha1(body);
    static constexpr char kHex[] = "0123456789abcdef";
    std::string hex;
    for (const unsigned char byte : digest) {
        hex += kHex[byte >> 4];
        hex += kHex[byte & 0x0F];
    }
    std::string sign = "zzc";
    for (const std::size_t at : kHead) sign += hex[at];
    for (std::size_t i = 0; i < digest.size(); ++i) digest[i] ^= kMask[i];
    for (const char c : utils::Base64(digest)) {
        if (c != '/' && c != '+' && c != '=') {
            sign += static_cast<char>(std::tolower(static_cast<unsigned char>(c)));
        }
    }
    for (const std::size_t at : kTail) sign += hex[at];
    return sign;
}

}  // namespace tunegrab::provider::qq
