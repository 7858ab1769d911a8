// Migu's hosts, each with its real default.
#pragma once

#include <string>

namespace tunegrab::provider::migu {

struct Settings {
    std::string web_host = "music.migu.cn";
    std::string app_api_host = "app.c.nf.migu.cn";
    std::string resource_host = "app.u.nf.migu.cn";    // songs by copyright id
    std::string musicapp_host = "c.musicapp.migu.cn";  // a singer's songs
    std::string short_host = "c.migu.cn";              // short share links
    std::string pd_host = "app.pd.nf.migu.cn";         // a listen call that redirects
    // A session pasted from a browser: "name=value; ..." pairs. Empty: none.
    std::string cookie;
    // The song a health check asks for (-check); empty: none known (no
    // public id of one is on record).
    std::string check_song = "";
    // The playlist a health check asks for; empty: none known (no public
    // one is on record). A small one: each of its songs is asked of every
    // address route.
    std::string check_playlist;
};

}  // namespace tunegrab::provider::migu
