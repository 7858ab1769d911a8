// Kugou: what the run knows of it, and how its pages become tracks.
#pragma once

#include <vector>

#include "provider/spec.h"

namespace tunegrab::provider::kugou {

const ServiceSpec& Spec();

// The tracks of a song, singer, album, playlist or shared playlist page (or
// of the page a short link leads to), each with its address where one was
// found; a sold song stays in the list, unavailable.
Result<std::vector<Track>> Resolve(const Context& run, const Page& page);

}  // namespace tunegrab::provider::kugou
