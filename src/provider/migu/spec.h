// Migu: what the run knows of it, and how its pages become tracks.
#pragma once

#include <vector>

#include "provider/spec.h"

namespace tunegrab::provider::migu {

const ServiceSpec& Spec();

// The tracks of a song, artist, album or playlist page (or of the page a
// short link leads to), each with its download addresses.
Result<std::vector<Track>> Resolve(const Context& run, const Page& page);

}  // namespace tunegrab::provider::migu
