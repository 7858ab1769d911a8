// Recognises the Kugou page addresses and makes their requests.
#pragma once

#include <memory>
#include <string_view>

#include "provider/provider.h"

namespace tunegrab::provider::kugou {

// The page forms that the recogniser accepts, after the web host.
inline constexpr std::string_view kAddressForms =
    "/song/#hash=<hash>, /singer/<id>.html, /yy/album/single/<id>.html, "
    "/yy/special/single/<id>.html";

// The request of a song, artist, album or playlist page address.
Result<std::unique_ptr<MusicRequest>> parseKugou(std::string_view address);

}  // namespace tunegrab::provider::kugou
