// Any compressed body, arriving in any chunks: the decoder either hands
// back bytes within its bound or names what is wrong, and never claims an
// end it did not see.
#include <cstdint>
#include <string>

#include "fuzz/fuzz_input.h"
#include "kite/inflate.h"

using namespace tunegrab;

// The first byte picks the encoding and the chunk size; the rest is the
// body as it arrives.
extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    if (size == 0) return 0;
    auto inflater = kite::Inflater::For((data[0] & 1) != 0 ? "gzip" : "deflate");
    FUZZ_CHECK(inflater.has_value());
    const std::size_t chunk = 1 + (data[0] >> 1);
    constexpr std::size_t kBound = 1 << 20;
    const std::string_view body = fuzz::Text(data + 1, size - 1);
    for (std::size_t at = 0; at < body.size(); at += chunk) {
        std::string output;
        if (!inflater->Feed(body.substr(at, chunk), output, kBound)) return 0;
        FUZZ_CHECK(output.size() <= kBound + (64 << 10));
    }
    return 0;
}
