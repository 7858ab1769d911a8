// Digests the tests compute on their own, to check what the program signs.
#pragma once

#include <string>

namespace tunegrab::testing {

// The MD5 digest of the text in lower-case hex, straight from OpenSSL.
std::string Md5(const std::string& text);

}  // namespace tunegrab::testing
