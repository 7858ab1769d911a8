// Recognises the Kugou page addresses and makes their requests.
#pragma once

#include <memory>
#include <string_view>

#include "provider/provider.h"

namespace tunegrab::provider::kugou {

// The page forms that the recogniser accepts, after the web host.
inline constexpr std::string_view kAddressForms =
    "/song/#hash=<hash>, /singer/<id>.html, /yy/album/single/<id>.html, "
    "/yy/special/single/<id>.html, m.kugou.com/songlist/gcid_<code>/, "
    "m.kugou.com/weixin/?...&hash=<hash>, activity.kugou.com/share/...?hash=<hash>, "
    "t1.kugou.com/<code>, t1.kugou.com/song.html?id=<code>";

// The request of a song, artist, album or playlist page address.
Result<std::unique_ptr<MusicRequest>> parseKugou(std::string_view address);

// The request of a short link's address (on the short-link host).
Result<std::unique_ptr<MusicRequest>> parseKugouShortLink(std::string_view address);

}  // namespace tunegrab::provider::kugou
