// QQ Music: what the run knows of it, and how its pages become tracks.
#pragma once

#include <vector>

#include "provider/spec.h"

namespace tunegrab::provider::qq {

const ServiceSpec& Spec();

// The tracks of a song, singer, album or playlist page, each with its
// download addresses; a playlist disc by disc, a disc whose keys cannot be
// had left out.
Result<std::vector<Track>> Resolve(const Context& run, const Page& page);

}  // namespace tunegrab::provider::qq
