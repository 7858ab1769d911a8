// Message digests in their usual text form.
#pragma once

#include <string>
#include <string_view>

namespace tunegrab::utils {

// The MD5 digest of the bytes as 32 lower-case hexadecimal digits.
std::string Md5Hex(std::string_view bytes);

}  // namespace tunegrab::utils
