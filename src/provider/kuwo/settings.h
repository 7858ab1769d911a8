// Kuwo's hosts and protocol values, each with its real default.
#pragma once

#include <string>

namespace tunegrab::provider::kuwo {

struct Settings {
    std::string web_host = "www.kuwo.cn";
    std::string mobile_host = "mobi.kuwo.cn";
    std::string wapi_host = "wapi.kuwo.cn";  // the catalogue without a token
    // The cookie of the web host's token, also the key of its Secret header.
    std::string token_cookie = "Hm_Iuvt_cdb524f42f23cer9b268564v7y735ewrq2324";
    // The one player build that Kuwo's mobile address call is to answer to;
    // empty: the builds reported to answer, in turn (see MobileSources).
    std::string mobile_source;
    // A session pasted from a browser: "name=value; ..." pairs. Empty: none.
    std::string cookie;
    // The song a health check asks for (-check): one that has stayed
    // public for years; empty: none known.
    std::string check_song = "40098317";
    // The playlist a health check asks for; empty: none known (no public
    // one is on record). A small one: each of its songs is asked of every
    // address route.
    std::string check_playlist;
};

}  // namespace tunegrab::provider::kuwo
