// Recognises the Kuwo page addresses.
#pragma once

#include <string_view>

#include "provider/page.h"
#include "utils/error.h"

namespace tunegrab::provider::kuwo {

// The page forms that the recogniser accepts, after the web host.
inline constexpr std::string_view kAddressForms =
    "/play_detail/<id>, /singer_detail/<id>, /album_detail/<id>, /playlist_detail/<id>, "
    "m.kuwo.cn/h5app/playlist/<id>, kuwo.cn/share?pid=<id>";

// The page of a song, artist, album or playlist page address.
Result<Page> Recognise(std::string_view address);

}  // namespace tunegrab::provider::kuwo
