// Recognises the Migu page addresses and where its short links lead.
#pragma once

#include <string_view>

#include "provider/page.h"
#include "utils/error.h"

namespace tunegrab::provider::migu {

// The page forms that the recogniser accepts, after the web host.
inline constexpr std::string_view kAddressForms =
    "/v5/#/playlist?playlistId=<id>, /v5/#/song/<id>, /v5/#/songDetail?cId=<id>, "
    "/v5/#/album?albumId=<id>, /v5/#/singerDetail?id=<id>, "
    "h5.nf.migu.cn/app/v4/p/share/playlist|album|singer/index.html?id=<id>, c.migu.cn/<code>, "
    "/v3/music/song/<id>, /v3/music/artist/<id>, /v3/music/album/<id>, /v3/music/playlist/<id>";

// The host of the app's share pages, which the same recogniser reads.
inline constexpr std::string_view kShareHost = "h5.nf.migu.cn";

// The page of a song, artist, album or playlist page address.
Result<Page> Recognise(std::string_view address);

// The short link of an address on the short-link host.
Result<Page> RecogniseShortLink(std::string_view address);

// The page a followed short link leads to.
Result<Page> TargetOf(std::string_view location, std::string_view page);

}  // namespace tunegrab::provider::migu
