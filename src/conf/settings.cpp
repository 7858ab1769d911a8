#include "conf/settings.h"

#include <array>
#include <cstdlib>
#include <utility>

namespace tunegrab::conf {
namespace {

constexpr std::array<std::pair<const char*, std::string Settings::*>, 14> kOverrides = {{
    {"TUNEGRAB_NETEASE_WEB_HOST", &Settings::netease_web_host},
    {"TUNEGRAB_QQ_WEB_HOST", &Settings::qq_web_host},
    {"TUNEGRAB_QQ_API_HOST", &Settings::qq_api_host},
    {"TUNEGRAB_QQ_UNIFIED_API_HOST", &Settings::qq_unified_api_host},
    {"TUNEGRAB_QQ_MEDIA_HOST", &Settings::qq_media_host},
    {"TUNEGRAB_QQ_MOBILE_MEDIA_HOST", &Settings::qq_mobile_media_host},
    {"TUNEGRAB_MIGU_WEB_HOST", &Settings::migu_web_host},
    {"TUNEGRAB_MIGU_APP_API_HOST", &Settings::migu_app_api_host},
    {"TUNEGRAB_KUGOU_WEB_HOST", &Settings::kugou_web_host},
    {"TUNEGRAB_KUGOU_MOBILE_API_HOST", &Settings::kugou_mobile_api_host},
    {"TUNEGRAB_KUGOU_CATALOGUE_API_HOST", &Settings::kugou_catalogue_api_host},
    {"TUNEGRAB_KUGOU_SONG_ADDRESS_HOST", &Settings::kugou_song_address_host},
    {"TUNEGRAB_KUWO_WEB_HOST", &Settings::kuwo_web_host},
    {"TUNEGRAB_NETEASE_RSA_MODULUS", &Settings::netease_rsa_modulus},
}};

}  // namespace

Settings LoadSettings(const EnvironmentLookup& lookup) {
    Settings settings;
    for (const auto& [variable, member] : kOverrides) {
        const char* value = lookup(variable);
        if (value != nullptr && *value != '\0') settings.*member = value;
    }
    return settings;
}

Settings SettingsFromEnvironment() {
    return LoadSettings([](const char* name) { return std::getenv(name); });
}

}  // namespace tunegrab::conf
