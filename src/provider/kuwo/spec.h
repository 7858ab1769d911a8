// Kuwo: what the run knows of it, and how its pages become tracks.
#pragma once

#include <vector>

#include "provider/spec.h"

namespace tunegrab::provider::kuwo {

const ServiceSpec& Spec();

// The tracks of a song, artist, album or playlist page, each with its
// download address.
Result<std::vector<Track>> Resolve(const Context& run, const Page& page);

}  // namespace tunegrab::provider::kuwo
