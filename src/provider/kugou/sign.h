// The signature of Kugou's share calls.
#pragma once

#include <string>
#include <string_view>

namespace tunegrab::provider::kugou {

// The query's "key=value" pairs sorted and joined with nothing between, the
// body after them, the salt before and after it all: the MD5 of that, in
// lower-case hex.
std::string ShareSignature(std::string_view query, std::string_view body, std::string_view salt);

// The client time the signed calls carry: milliseconds since 1970.
std::string NowMilliseconds();

}  // namespace tunegrab::provider::kugou
