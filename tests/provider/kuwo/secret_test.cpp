#include "provider/kuwo/secret.h"

#include <gtest/gtest.h>

namespace tunegrab::provider::kuwo {
namespace {

// Real cookie and Secret pairs as browsers sent them, their salt read back
// from the last 8 hex digits.
TEST(KuwoSecret, MatchesThePlayersHeaders) {
    struct Case {
        std::string key, value, secret;
    };
    for (const Case& c : std::vector<Case>{
             {"Hm_Iuvt_cdb524f42f0ce19b169b8072123a4727", "2bm5QbPQKPZSRHyFN4pbZnGcNJ4J2DZJ",
              "6c3e1759abe6bd58f56bb713f6aee0bb738189eae7837be83636389b96fd4d7104c13520"},
             {"Hm_Iuvt_cdb524f42f0ce19b169b8072123a4727", "6GZ27pK4diBJayHxFrRNzJWKbbyMWzAW",
              "681b205ecdf4a63dda52af0ac59fd1857bc7abc6c7a76bc01a1e759cf3c3566c0417bbca"},
             {"Hm_Iuvt_cdb524f42f23cer9b268564v7y735ewrq2324", "kBBhK5NzZ8t5hKGsjyKXCTHWN7RsW5Pn",
              "4812c9ca5a122651841dd4a423f1f65e62b6ba8f74aed45047b729ead1b335e2011dce83"},
         }) {
        const auto salt = static_cast<std::uint32_t>(std::stoul(c.secret.substr(64), nullptr, 16));
        auto secret = KuwoSecret(c.key, c.value, salt);
        ASSERT_TRUE(secret.has_value()) << c.key;
        EXPECT_EQ(*secret, c.secret) << c.value;
    }
    // The salt shows at the end; a key without digits to multiply by has none.
    EXPECT_EQ(KuwoSecret("Hm_Iuvt_cdb524f42f23cer9b268564v7y735ewrq2324", "", 255).value(),
              "000000ff");
    EXPECT_FALSE(KuwoSecret("", "value", 1).has_value());
}

}  // namespace
}  // namespace tunegrab::provider::kuwo
