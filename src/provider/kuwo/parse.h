// Recognises the Kuwo page addresses and makes their requests.
#pragma once

#include <memory>
#include <string_view>

#include "provider/provider.h"

namespace tunegrab::provider::kuwo {

// The request of a song, artist, album or playlist page address.
Result<std::unique_ptr<MusicRequest>> parseKuwo(std::string_view address);

}  // namespace tunegrab::provider::kuwo
