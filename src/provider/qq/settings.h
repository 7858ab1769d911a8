// QQ Music's hosts, each with its real default.
#pragma once

#include <string>

namespace tunegrab::provider::qq {

struct Settings {
    std::string web_host = "y.qq.com";
    std::string api_host = "c.y.qq.com";
    std::string unified_api_host = "u.y.qq.com";
    std::string media_host = "streamoc.music.tc.qq.com";
    std::string mobile_media_host = "mobileoc.music.tc.qq.com";
    // The media host of key answers that name none of their own.
    std::string stream_host = "isure.stream.qqmusic.qq.com";
    std::string image_host = "y.gtimg.cn";  // album covers
    // A session pasted from a browser: "uin=...; qqmusic_key=..." or the bare
    // qqmusic_key value. Empty: none.
    std::string cookie;
    // The song a health check asks for (-check): one that has stayed
    // public for years; empty: none known.
    std::string check_song = "001wpSDz2m33r4";
    // The playlist a health check asks for; empty: none known (no public
    // one is on record). A small one: each of its songs is asked of every
    // address route.
    std::string check_playlist;
};

}  // namespace tunegrab::provider::qq
