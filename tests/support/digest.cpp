/*
 * Hashes the text in one OpenSSL call and writes each of the 16 bytes as two digits, leading zeros
 * kept: 32 characters.
 */
#include "support/digest.h"

#include <fmt/format.h>
#include <openssl/evp.h>

namespace tunegrab::testing {

std::string Md5(const std::string& text) {
    unsigned char digest[16];
    unsigned int size = 0;
    EVP_Digest(text.data(), text.size(), digest, &size, EVP_md5(), nullptr);
    std::string hex;
    for (unsigned char byte : digest) hex += fmt::format("{:02x}", byte);
    return hex;
}

}  // namespace tunegrab::testing
