// NetEase's hosts and protocol values, each with its real default.
#pragma once

#include <string>

namespace tunegrab::provider::netease {

struct Settings {
    std::string web_host = "music.163.com";
    std::string preset_key = "0CoJUm6Qyw8W8jud";
    std::string iv = "0102030405060708";
    int rsa_exponent = 65537;
    // 256 hex digits. Replaceable so that a fake service holding its own key
    // pair can read what the program sends.
    std::string rsa_modulus =
        "e0b509f6259df8642dbc35662901477df22677ec152b5ff68ace615bb7b725152b3ab17a876aea8a5aa76d2e"
        "417629ec4ee341f56135fccf695280104e0312ecbda92557c93870114af6c9d05c4f7f0c3685b7a46bee2559"
        "32575cce10b424d813cfe4875d3e82047b97ddef52741d546b8e289dc6935b3ece0462db0a22b8e7";
    // A session pasted from a browser: "MUSIC_U=...; __csrf=..." or the bare
    // MUSIC_U value. Empty: none.
    std::string cookie;
    // The song a health check asks for (-check): one that has stayed
    // public for years; empty: none known.
    std::string check_song = "33894312";
    // The playlist a health check asks for; empty: none known (no public
    // one is on record). A small one: each of its songs is asked of every
    // address route.
    std::string check_playlist;
};

}  // namespace tunegrab::provider::netease
