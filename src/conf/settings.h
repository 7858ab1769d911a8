// The services' host names and the protocol values, each with its real
// default. Every host can be replaced through the environment (an empty
// variable counts as unset), which is how tests point the program at local
// fake services. A host value is "host" or "host:port" and is used verbatim,
// both to recognise addresses and to send requests.
#pragma once

#include <cstdint>
#include <functional>
#include <string>

namespace tunegrab::conf {

struct Settings {
    std::string netease_web_host = "music.163.com";
    std::string qq_web_host = "y.qq.com";
    std::string qq_api_host = "c.y.qq.com";
    std::string qq_unified_api_host = "u.y.qq.com";
    std::string qq_media_host = "streamoc.music.tc.qq.com";
    std::string qq_mobile_media_host = "mobileoc.music.tc.qq.com";
    // The media host of key answers that name none of their own.
    std::string qq_stream_host = "isure.stream.qqmusic.qq.com";
    std::string qq_image_host = "y.gtimg.cn";  // album covers
    std::string migu_web_host = "music.migu.cn";
    std::string migu_app_api_host = "app.c.nf.migu.cn";
    std::string migu_resource_host = "app.u.nf.migu.cn";    // songs by copyright id
    std::string migu_musicapp_host = "c.musicapp.migu.cn";  // a singer's songs
    std::string migu_short_host = "c.migu.cn";              // short share links
    std::string kugou_web_host = "kugou.com";
    std::string kugou_mobile_api_host = "m.kugou.com";
    std::string kugou_catalogue_api_host = "mobilecdnbj.kugou.com";
    std::string kugou_song_address_host = "trackercdn.kugou.com";
    std::string kugou_share_host = "t.kugou.com";          // decodes playlist share codes
    std::string kugou_special_host = "mobiles.kugou.com";  // playlists by collection id
    std::string kugou_short_host = "t1.kugou.com";         // short share links
    std::string kuwo_web_host = "www.kuwo.cn";
    std::string kuwo_mobile_host = "mobi.kuwo.cn";
    std::string kuwo_wapi_host = "wapi.kuwo.cn";  // the catalogue without a token
    // The cookie of the web host's token, also the key of its Secret header.
    std::string kuwo_token_cookie = "Hm_Iuvt_cdb524f42f23cer9b268564v7y735ewrq2324";
    // The player build that Kuwo's mobile address call answers to.
    std::string kuwo_mobile_source = "kwplayer_ar_5.1.0.0_B_jiakong_vh.apk";

    std::string netease_preset_key = "0CoJUm6Qyw8W8jud";
    std::string netease_iv = "0102030405060708";
    int netease_rsa_exponent = 65537;
    // 256 hex digits. Replaceable so that a fake service holding its own key
    // pair can read what the program sends.
    std::string netease_rsa_modulus =
        "e0b509f6259df8642dbc35662901477df22677ec152b5ff68ace615bb7b725152b3ab17a876aea8a5aa76d2e"
        "417629ec4ee341f56135fccf695280104e0312ecbda92557c93870114af6c9d05c4f7f0c3685b7a46bee2559"
        "32575cce10b424d813cfe4875d3e82047b97ddef52741d546b8e289dc6935b3ece0462db0a22b8e7";
    std::string kugou_signing_suffix = "kgcloudv2";
    // The salts of the share calls' signatures: the Android app's and the
    // web player's.
    std::string kugou_android_salt = "OIlwieks28dk2k092lksi2UIkp";
    std::string kugou_web_salt = "NVPh5oo715z5DIWAeQlhMDsWXXQV4hwt";
    // A NetEase session pasted from a browser: "MUSIC_U=...; __csrf=..." or
    // the bare MUSIC_U value. Empty: none.
    std::string netease_cookie;

    // How a run recovers and where it stops. Replaceable so that tests of
    // many failing answers stay fast.
    std::int64_t retry_base_ms = 1000;  // the first retry's delay; each further one doubles it
    std::int64_t stall_seconds = 30;    // a track body without a byte for this long fails
    std::int64_t max_track_bytes = std::int64_t{2} << 30;  // for a body of unknown length
    std::int64_t disk_margin_bytes = 64 << 20;             // free space a track never eats into
    std::int64_t qr_poll_ms = 2500;  // between two asks whether a QR login code was scanned
    // A cover or a lyric, extras of a track, is given up after this long,
    // its one retry included, so that a slow host never holds the track.
    std::int64_t side_call_seconds = 5;
};

using EnvironmentLookup = std::function<const char*(const char* name)>;

// The defaults with the overrides that the environment sets. A number that
// does not read as a whole number of at least 1 (0 for the margin) keeps its
// default with a warning.
Settings LoadSettings(const EnvironmentLookup& lookup);

// The defaults with the overrides that the process's environment sets.
Settings SettingsFromEnvironment();

}  // namespace tunegrab::conf
