// NetEase: what the run knows of it, and how its pages become tracks.
#pragma once

#include <vector>

#include "provider/spec.h"

namespace tunegrab::provider::netease {

const ServiceSpec& Spec();

// The tracks of a song, artist (its hot songs), album or playlist page,
// each with its download address. The pages need a logged-in session.
Result<std::vector<Track>> Resolve(const Context& run, const Page& page);

}  // namespace tunegrab::provider::netease
