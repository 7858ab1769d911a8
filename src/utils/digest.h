// Message digests in their usual text form, and the base64 text of bytes.
#pragma once

#include <array>
#include <optional>
#include <span>
#include <string>
#include <string_view>

namespace tunegrab::utils {

// The MD5 digest of the bytes as 32 lower-case hexadecimal digits.
std::string Md5Hex(std::string_view bytes);

// The SHA-1 digest of the bytes.
std::array<unsigned char, 20> Sha1(std::string_view bytes);

// The standard base64 encoding (RFC 4648, section 4) of the bytes, padded.
std::string Base64(std::span<const unsigned char> bytes);

// The bytes of a standard base64 text (padded or not; white space is no
// part of it); none where it is not one.
std::optional<std::string> FromBase64(std::string_view text);

}  // namespace tunegrab::utils
