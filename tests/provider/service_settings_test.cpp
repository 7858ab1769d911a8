#include "provider/service_settings.h"

#include <gtest/gtest.h>

#include <map>
#include <string>

namespace tunegrab::provider {
namespace {

ServiceSettings LoadFrom(const std::map<std::string, std::string>& environment) {
    return LoadServiceSettings([&](const char* name) -> const char* {
        auto found = environment.find(name);
        return found == environment.end() ? nullptr : found->second.c_str();
    });
}

TEST(LoadServiceSettings, DefaultsAreTheRealServices) {
    const ServiceSettings settings = LoadFrom({});
    EXPECT_EQ(settings.netease.web_host, "music.163.com");
    EXPECT_EQ(settings.kuwo.web_host, "www.kuwo.cn");
    EXPECT_EQ(settings.netease.rsa_modulus.size(), 256u);
    EXPECT_EQ(settings.netease.rsa_exponent, 65537);
}

// Each service's variables, as its ServiceSpec names them, replace its own
// values only.
TEST(LoadServiceSettings, EnvironmentOverridesVerbatimAndEmptyCountsAsUnset) {
    const ServiceSettings settings = LoadFrom({
        {"TUNEGRAB_KUWO_WEB_HOST", "127.0.0.1:8080"},
        {"TUNEGRAB_QQ_MEDIA_HOST", "localhost:1"},
        {"TUNEGRAB_NETEASE_RSA_MODULUS", std::string(256, 'f')},
        {"TUNEGRAB_MIGU_WEB_HOST", ""},
        {"TUNEGRAB_KUGOU_SHORT_HOST", "localhost:2"},
    });
    EXPECT_EQ(settings.kuwo.web_host, "127.0.0.1:8080");
    EXPECT_EQ(settings.qq.media_host, "localhost:1");
    EXPECT_EQ(settings.netease.rsa_modulus, std::string(256, 'f'));
    EXPECT_EQ(settings.migu.web_host, "music.migu.cn");
    EXPECT_EQ(settings.qq.web_host, "y.qq.com");
    EXPECT_EQ(settings.kugou.short_host, "localhost:2");
    EXPECT_EQ(settings.migu.short_host, "c.migu.cn");
}

}  // namespace
}  // namespace tunegrab::provider
