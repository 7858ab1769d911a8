// Recognises the Migu page addresses and makes their requests.
#pragma once

#include <memory>
#include <string_view>

#include "provider/provider.h"

namespace tunegrab::provider::migu {

// The page forms that the recogniser accepts, after the web host.
inline constexpr std::string_view kAddressForms =
    "/v5/#/playlist?playlistId=<id>, /v5/#/song/<id>, /v5/#/songDetail?cId=<id>, "
    "/v5/#/album?albumId=<id>, /v5/#/singerDetail?id=<id>, "
    "h5.nf.migu.cn/app/v4/p/share/playlist|album|singer/index.html?id=<id>, c.migu.cn/<code>, "
    "/v3/music/song/<id>, /v3/music/artist/<id>, /v3/music/album/<id>, /v3/music/playlist/<id>";

// The host of the app's share pages, which the same recogniser reads.
inline constexpr std::string_view kShareHost = "h5.nf.migu.cn";

// The request of a song, artist, album or playlist page address.
Result<std::unique_ptr<MusicRequest>> parseMigu(std::string_view address);

// The request of a short link's address (on the short-link host).
Result<std::unique_ptr<MusicRequest>> parseMiguShortLink(std::string_view address);

}  // namespace tunegrab::provider::migu
