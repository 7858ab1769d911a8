#include "conf/settings.h"

#include <gtest/gtest.h>

#include <map>

namespace tunegrab::conf {
namespace {

Settings LoadFrom(const std::map<std::string, std::string>& environment) {
    return LoadSettings([&](const char* name) -> const char* {
        auto found = environment.find(name);
        return found == environment.end() ? nullptr : found->second.c_str();
    });
}

TEST(LoadSettings, DefaultsAreTheRealServices) {
    const Settings settings = LoadFrom({});
    EXPECT_EQ(settings.netease_web_host, "music.163.com");
    EXPECT_EQ(settings.kuwo_web_host, "www.kuwo.cn");
    EXPECT_EQ(settings.netease_rsa_modulus.size(), 256u);
    EXPECT_EQ(settings.netease_rsa_exponent, 65537);
}

TEST(LoadSettings, EnvironmentOverridesVerbatimAndEmptyCountsAsUnset) {
    const Settings settings = LoadFrom({
        {"TUNEGRAB_KUWO_WEB_HOST", "127.0.0.1:8080"},
        {"TUNEGRAB_QQ_MEDIA_HOST", "localhost:1"},
        {"TUNEGRAB_NETEASE_RSA_MODULUS", std::string(256, 'f')},
        {"TUNEGRAB_MIGU_WEB_HOST", ""},
    });
    EXPECT_EQ(settings.kuwo_web_host, "127.0.0.1:8080");
    EXPECT_EQ(settings.qq_media_host, "localhost:1");
    EXPECT_EQ(settings.netease_rsa_modulus, std::string(256, 'f'));
    EXPECT_EQ(settings.migu_web_host, "music.migu.cn");
    EXPECT_EQ(settings.qq_web_host, "y.qq.com");
}

TEST(LoadSettings, NumbersOverrideWhenTheyAreWholeAndInRange) {
    const Settings settings = LoadFrom({
        {"TUNEGRAB_RETRY_BASE_MS", "5"},
        {"TUNEGRAB_DISK_MARGIN_BYTES", "0"},
        {"TUNEGRAB_STALL_SECONDS", "0"},      // below its least
        {"TUNEGRAB_MAX_TRACK_BYTES", "1e9"},  // not a whole number
    });
    EXPECT_EQ(settings.retry_base_ms, 5);
    EXPECT_EQ(settings.disk_margin_bytes, 0);
    EXPECT_EQ(settings.stall_seconds, 30);
    EXPECT_EQ(settings.max_track_bytes, std::int64_t{2} << 30);
}

}  // namespace
}  // namespace tunegrab::conf
