#include "conf/settings.h"

#include <array>
#include <charconv>
#include <cstdlib>
#include <string_view>
#include <utility>

#include "scribe/scribe.h"

namespace tunegrab::conf {
namespace {

constexpr std::array<std::pair<const char*, std::string Settings::*>, 27> kOverrides = {{
    {"TUNEGRAB_NETEASE_WEB_HOST", &Settings::netease_web_host},
    {"TUNEGRAB_QQ_WEB_HOST", &Settings::qq_web_host},
    {"TUNEGRAB_QQ_API_HOST", &Settings::qq_api_host},
    {"TUNEGRAB_QQ_UNIFIED_API_HOST", &Settings::qq_unified_api_host},
    {"TUNEGRAB_QQ_MEDIA_HOST", &Settings::qq_media_host},
    {"TUNEGRAB_QQ_MOBILE_MEDIA_HOST", &Settings::qq_mobile_media_host},
    {"TUNEGRAB_QQ_STREAM_HOST", &Settings::qq_stream_host},
    {"TUNEGRAB_QQ_IMAGE_HOST", &Settings::qq_image_host},
    {"TUNEGRAB_MIGU_WEB_HOST", &Settings::migu_web_host},
    {"TUNEGRAB_MIGU_APP_API_HOST", &Settings::migu_app_api_host},
    {"TUNEGRAB_MIGU_RESOURCE_HOST", &Settings::migu_resource_host},
    {"TUNEGRAB_MIGU_MUSICAPP_HOST", &Settings::migu_musicapp_host},
    {"TUNEGRAB_MIGU_SHORT_HOST", &Settings::migu_short_host},
    {"TUNEGRAB_KUGOU_WEB_HOST", &Settings::kugou_web_host},
    {"TUNEGRAB_KUGOU_MOBILE_API_HOST", &Settings::kugou_mobile_api_host},
    {"TUNEGRAB_KUGOU_CATALOGUE_API_HOST", &Settings::kugou_catalogue_api_host},
    {"TUNEGRAB_KUGOU_SONG_ADDRESS_HOST", &Settings::kugou_song_address_host},
    {"TUNEGRAB_KUGOU_SHARE_HOST", &Settings::kugou_share_host},
    {"TUNEGRAB_KUGOU_SPECIAL_HOST", &Settings::kugou_special_host},
    {"TUNEGRAB_KUGOU_SHORT_HOST", &Settings::kugou_short_host},
    {"TUNEGRAB_KUWO_WEB_HOST", &Settings::kuwo_web_host},
    {"TUNEGRAB_KUWO_MOBILE_HOST", &Settings::kuwo_mobile_host},
    {"TUNEGRAB_KUWO_WAPI_HOST", &Settings::kuwo_wapi_host},
    {"TUNEGRAB_KUWO_TOKEN_COOKIE", &Settings::kuwo_token_cookie},
    {"TUNEGRAB_KUWO_MOBILE_SOURCE", &Settings::kuwo_mobile_source},
    {"TUNEGRAB_NETEASE_RSA_MODULUS", &Settings::netease_rsa_modulus},
    {"TUNEGRAB_NETEASE_COOKIE", &Settings::netease_cookie},
}};

struct NumberOverride {
    const char* variable;
    std::int64_t Settings::*member;
    std::int64_t least;
};

constexpr std::array<NumberOverride, 6> kNumberOverrides = {{
    {"TUNEGRAB_RETRY_BASE_MS", &Settings::retry_base_ms, 1},
    {"TUNEGRAB_STALL_SECONDS", &Settings::stall_seconds, 1},
    {"TUNEGRAB_MAX_TRACK_BYTES", &Settings::max_track_bytes, 1},
    {"TUNEGRAB_DISK_MARGIN_BYTES", &Settings::disk_margin_bytes, 0},
    {"TUNEGRAB_QR_POLL_MS", &Settings::qr_poll_ms, 1},
    {"TUNEGRAB_SIDE_CALL_SECONDS", &Settings::side_call_seconds, 1},
}};

}  // namespace

Settings LoadSettings(const EnvironmentLookup& lookup) {
    Settings settings;
    for (const auto& [variable, member] : kOverrides) {
        const char* value = lookup(variable);
        if (value != nullptr && *value != '\0') settings.*member = value;
    }
    for (const auto& [variable, member, least] : kNumberOverrides) {
        const std::string_view value = lookup(variable) != nullptr ? lookup(variable) : "";
        if (value.empty()) continue;
        std::int64_t number = 0;
        const auto [end, failure] =
            std::from_chars(value.data(), value.data() + value.size(), number);
        if (failure != std::errc() || end != value.data() + value.size() || number < least) {
            scribe::Warnf("{}={} is not a whole number of at least {}, use {}", variable, value,
                          static_cast<long long>(least), static_cast<long long>(settings.*member));
            continue;
        }
        settings.*member = number;
    }
    return settings;
}

Settings SettingsFromEnvironment() {
    return LoadSettings([](const char* name) { return std::getenv(name); });
}

}  // namespace tunegrab::conf
