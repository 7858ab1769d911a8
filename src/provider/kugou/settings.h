// Kugou's hosts and signing values, each with its real default.
#pragma once

#include <cstdint>
#include <string>

namespace tunegrab::provider::kugou {

struct Settings {
    std::string web_host = "kugou.com";
    std::string mobile_api_host = "m.kugou.com";
    std::string catalogue_api_host = "mobilecdnbj.kugou.com";
    std::string song_address_host = "trackercdn.kugou.com";
    std::string share_host = "t.kugou.com";               // decodes playlist share codes
    std::string special_host = "mobiles.kugou.com";       // playlists by collection id
    std::string short_host = "t1.kugou.com";              // short share links
    std::string zlist_host = "m3ws.kugou.com";            // lists of zlist pages
    std::string share_page_host = "www.kugou.com";        // share chains' web pages
    std::string code_list_host = "www2.kugou.kugou.com";  // lists behind a Kugou code
    std::string login_host = "login-user.kugou.com";       // the QR login (HTTPS)
    std::string signing_suffix = "kgcloudv2";
    // The salts of the share calls' signatures: the Android app's and the
    // web player's.
    std::string android_salt = "OIlwieks28dk2k092lksi2UIkp";
    std::string web_salt = "NVPh5oo715z5DIWAeQlhMDsWXXQV4hwt";
    // What the desktop app sends with a Kugou code: its device id, and the
    // key it signed for its client time (the two go together).
    std::string code_mid = "21511157a05844bd085308bc76ef3343";
    std::string code_key = "36164c4015e704673c588ee202b9ecb8";
    std::int64_t code_client_time = 640612895;
    // A session pasted from a browser: "name=value; ..." pairs. Empty: none.
    std::string cookie;
    // The song a health check asks for (-check): one that has stayed
    // public for years; empty: none known.
    std::string check_song = "3C14558194418A6D9C96B5CC30BB1C9D";
    // The playlist a health check asks for; empty: none known (no public
    // one is on record). A small one: each of its songs is asked of every
    // address route.
    std::string check_playlist;
};

}  // namespace tunegrab::provider::kugou
