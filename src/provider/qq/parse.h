// Recognises the QQ Music page addresses.
#pragma once

#include <string_view>

#include "provider/page.h"
#include "utils/error.h"

namespace tunegrab::provider::qq {

// The page forms that the recogniser accepts, after the web host.
inline constexpr std::string_view kAddressForms =
    "/n/ryqq/songDetail/<mid>, /n/ryqq/singer/<mid>, /n/ryqq/albumDetail/<mid>, "
    "/n/ryqq/playlist/<id>, i.y.qq.com/v8/playsong.html?songmid=<mid>, "
    "i.y.qq.com/n2/m/share/details/taoge.html?id=<id>, /n/ryqq_v2/playlist/<id>, "
    "i2.y.qq.com/n3/other/pages/details/playlist.html?id=<id>, /song/<mid>.html, "
    "/singer/<mid>.html, "
    "/album/<mid>.html, /playlist/<id>.html, /playsquare/<id>.html";

// The page of a song, artist, album or playlist page address.
Result<Page> Recognise(std::string_view address);

}  // namespace tunegrab::provider::qq
