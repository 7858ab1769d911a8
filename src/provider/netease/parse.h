// Recognises the NetEase page addresses and makes their requests.
#pragma once

#include <memory>
#include <string_view>

#include "provider/provider.h"

namespace tunegrab::provider::netease {

// The page forms that the recogniser accepts, after the web host.
inline constexpr std::string_view kAddressForms =
    "/song?id=<id>, /artist?id=<id>, /album?id=<id>, /playlist?id=<id>";

// The request of a song, artist, album or playlist page address.
Result<std::unique_ptr<MusicRequest>> parseNetEase(std::string_view address);

}  // namespace tunegrab::provider::netease
