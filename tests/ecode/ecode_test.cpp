#include "ecode/ecode.h"

#include <gtest/gtest.h>

namespace tunegrab::ecode {
namespace {

TEST(EcodeText, EveryCodeHasItsText) {
    // The numbers themselves are part of the failure log's format.
    const std::vector<std::pair<int, std::string_view>> table = {
        {-1, "everything is ok"},         {101, "parse url exception"},
        {102, "already downloaded"},      {103, "song unavailable"},
        {104, "build path exception"},    {105, "http request exception"},
        {106, "api response exception"},  {107, "build file exception"},
        {108, "file transfer exception"},
    };
    for (const auto& [code, text] : table) EXPECT_EQ(Text(code), text) << code;
    EXPECT_EQ(Text(0), "");
    EXPECT_EQ(Text(109), "");
}

}  // namespace
}  // namespace tunegrab::ecode
