/*
 * Wraps OpenSSL's one-shot digest and block base64 functions, sizing each output buffer beforehand
 * and, for base64, trimming it to the length of the result.
 */
#include "utils/digest.h"

#include <openssl/evp.h>

namespace tunegrab::utils {

std::string Md5Hex(std::string_view bytes) {
    unsigned char digest[EVP_MAX_MD_SIZE];
    unsigned int size = 0;
    EVP_Digest(bytes.data(), bytes.size(), digest, &size, EVP_md5(), nullptr);
    static constexpr char kHex[] = "0123456789abcdef";
    std::string hex;
    for (unsigned int i = 0; i < size; ++i) {
        // High half first: the byte 0xAF becomes "af".
        hex += kHex[digest[i] >> 4];
        hex += kHex[digest[i] & 0x0F];
    }
    return hex;
}

std::array<unsigned char, 20> Sha1(std::string_view bytes) {
    std::array<unsigned char, 20> digest{};
    unsigned int size = 0;
    EVP_Digest(bytes.data(), bytes.size(), digest.data(), &size, EVP_sha1(), nullptr);
    return digest;
}

std::string Base64(std::span<const unsigned char> bytes) {
    // Four characters for each three bytes begun: 4 bytes need 8. The encoder also writes a
    // closing NUL, which lands on the string's own terminator.
    std::string out(4 * ((bytes.size() + 2) / 3), '\0');
    const int written = EVP_EncodeBlock(reinterpret_cast<unsigned char*>(out.data()), bytes.data(),
                                        static_cast<int>(bytes.size()));
    out.resize(static_cast<std::size_t>(written));
    return out;
}

std::optional<std::string> FromBase64(std::string_view text) {
    // The block decoder takes only whole groups of four, so missing padding is added to a copy.
    std::string padded(text);
    while (padded.size() % 4 != 0) padded += '=';
    std::string out(padded.size() / 4 * 3, '\0');
    const int written = EVP_DecodeBlock(reinterpret_cast<unsigned char*>(out.data()),
                                        reinterpret_cast<const unsigned char*>(padded.data()),
                                        static_cast<int>(padded.size()));
    if (written < 0) return std::nullopt;
    // The block decoder counts padding as zero bytes.
    std::size_t size = static_cast<std::size_t>(written);
    // "TQ" is padded to "TQ==" and decodes to 3 bytes; the two padding signs take off 2, leaving
    // the one real byte.
    for (std::size_t i = padded.size(); i > 0 && padded[i - 1] == '=' && size > 0; --i) --size;
    out.resize(size);
    return out;
}

}  // namespace tunegrab::utils
