// Recognises the Kugou page addresses and its short links.
#pragma once

#include <string_view>

#include "provider/page.h"
#include "utils/error.h"

namespace tunegrab::provider::kugou {

// The page forms that the recogniser accepts, after the web host.
inline constexpr std::string_view kAddressForms =
    "/song/#hash=<hash>, /singer/<id>.html, /yy/album/single/<id>.html, "
    "/yy/special/single/<id>.html, m.kugou.com/songlist/gcid_<code>/, "
    "m.kugou.com/weixin/?...&hash=<hash>, activity.kugou.com/share/...?hash=<hash>, "
    "m.kugou.com/share/<chain>.html, m.kugou.com/share/zlist.html?..., "
    "t1.kugou.com/<code>, t1.kugou.com/song.html?id=<code>, kugou:<digits> (a Kugou code)";

// The page of a song, artist, album or playlist page address.
Result<Page> Recognise(std::string_view address);

// The short link of an address on the short-link host.
Result<Page> RecogniseShortLink(std::string_view address);

}  // namespace tunegrab::provider::kugou
