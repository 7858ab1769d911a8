/*
 * Checks a stream buffer that repairs invalid UTF-8 while reading from another buffer in chunks.
 * Its output is compared with ToValidUtf8 on the whole text, and LimitFromHere makes it end early
 * and then carry on.
 */
#include "utils/utf8_stream.h"

#include <gtest/gtest.h>

#include <iterator>
#include <spanstream>
#include <string>

#include "utils/utf8.h"

namespace tunegrab::utils {
namespace {

// Reading the bare buffer leaves no end-of-file flag behind, so a second call can go on after a
// new limit.
std::string ReadAllOf(std::streambuf& buffer) {
    return {std::istreambuf_iterator<char>(&buffer), std::istreambuf_iterator<char>()};
}

// Characters of two to four bytes, bad bytes and a character cut at the
// very end, at every chunk size that can split them.
TEST(Utf8RepairingBuffer, RepairsAsTheWholeTextWouldBeAtEveryChunkSize) {
    const std::string text =
        "a\xC3\xA9z\xE4\xB8\xAD\xF0\x9F\x8E\xB5\xFF\x80\xE4\xB8q\xED\xA0\x80\xF0\x9F\x8E";
    for (std::size_t chunk = 1; chunk <= text.size() + 1; ++chunk) {
        std::ispanstream source(std::span<const char>(text.data(), text.size()));
        Utf8RepairingBuffer repaired(*source.rdbuf(), chunk);
        EXPECT_EQ(ReadAllOf(repaired), ToValidUtf8(text)) << "chunk " << chunk;
    }
}

TEST(Utf8RepairingBuffer, EndsALimitedStretchAndSaysSo) {
    const std::string text(100, 'x');
    std::ispanstream source(std::span<const char>(text.data(), text.size()));
    Utf8RepairingBuffer repaired(*source.rdbuf(), 8);
    repaired.LimitFromHere(20);
    const std::string first = ReadAllOf(repaired);
    EXPECT_TRUE(repaired.Limited());
    EXPECT_GE(first.size(), 20u);
    // The stretch may overrun its limit by up to one chunk: 20 + 8 = 28.
    EXPECT_LE(first.size(), 28u);
    // At most 80 bytes remain, so the source runs out before this limit, and the total of 100
    // shows none were lost.
    repaired.LimitFromHere(1000);
    EXPECT_EQ(first.size() + ReadAllOf(repaired).size(), 100u);
    EXPECT_FALSE(repaired.Limited());
}

}  // namespace
}  // namespace tunegrab::utils
