#include "utils/digest.h"

#include <gtest/gtest.h>

namespace tunegrab::utils {
namespace {

// RFC 4648's own examples, each way; padding may be left out, and what is
// no base64 text gives nothing.
TEST(Base64, TheStandardsExamplesBothWays) {
    for (const auto& [bytes, text] : std::vector<std::pair<std::string, std::string>>{
             {"", ""},
             {"f", "Zg=="},
             {"fo", "Zm8="},
             {"foo", "Zm9v"},
             {"foob", "Zm9vYg=="},
             {"fooba", "Zm9vYmE="},
             {"foobar", "Zm9vYmFy"},
         }) {
        const std::span<const unsigned char> raw(
            reinterpret_cast<const unsigned char*>(bytes.data()), bytes.size());
        EXPECT_EQ(Base64(raw), text);
        EXPECT_EQ(FromBase64(text), bytes) << text;
        std::string unpadded = text;
        while (!unpadded.empty() && unpadded.back() == '=') unpadded.pop_back();
        EXPECT_EQ(FromBase64(unpadded), bytes) << unpadded;
    }
    EXPECT_EQ(FromBase64("not base64!"), std::nullopt);
    EXPECT_EQ(FromBase64("Zm9v\nYmFy"), std::nullopt);
}

}  // namespace
}  // namespace tunegrab::utils
