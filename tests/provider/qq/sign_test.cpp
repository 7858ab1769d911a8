#include "provider/qq/sign.h"

#include <gtest/gtest.h>

#include <fstream>
#include <string>

#include "support/paths.h"

namespace tunegrab::provider::qq {
namespace {

// Every body/sign pair of the collected vectors: tab-separated lines, "#"
// lines are remarks.
TEST(QQZzcSign, MatchesThePublishedVectors) {
    std::ifstream vectors(testing::SamplesDir() / "qq/zzc_sign_vectors.txt");
    ASSERT_TRUE(vectors) << "no vectors file";
    int checked = 0;
    for (std::string line; std::getline(vectors, line);) {
        if (line.empty() || line.starts_with('#')) continue;
        const std::size_t tab = line.rfind('\t');
        ASSERT_NE(tab, std::string::npos) << line;
        EXPECT_EQ(ZzcSign(line.substr(0, tab)), line.substr(tab + 1)) << line.substr(0, tab);
        ++checked;
    }
    EXPECT_GE(checked, 3);  // at least the published ones were read
}

}  // namespace
}  // namespace tunegrab::provider::qq
