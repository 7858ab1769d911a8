// Recognises the Migu page addresses and makes their requests.
#pragma once

#include <memory>
#include <string_view>

#include "provider/provider.h"

namespace tunegrab::provider::migu {

// The page forms that the recogniser accepts, after the web host.
inline constexpr std::string_view kAddressForms =
    "/v3/music/song/<id>, /v3/music/artist/<id>, /v3/music/album/<id>, /v3/music/playlist/<id>";

// The request of a song, artist, album or playlist page address.
Result<std::unique_ptr<MusicRequest>> parseMigu(std::string_view address);

}  // namespace tunegrab::provider::migu
