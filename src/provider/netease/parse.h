// Recognises the NetEase page addresses.
#pragma once

#include <cstdint>
#include <string_view>

#include "provider/page.h"
#include "utils/error.h"

namespace tunegrab::provider::netease {

// The page forms that the recogniser accepts, after the web host.
inline constexpr std::string_view kAddressForms =
    "/song?id=<id>, /artist?id=<id>, /album?id=<id>, /playlist?id=<id>";

// The page of a song, artist, album or playlist page address; its id is a
// number that fits in 64 bits.
Result<Page> Recognise(std::string_view address);

// The number of a recognised page's id.
std::int64_t PageNumber(const Page& page);

}  // namespace tunegrab::provider::netease
