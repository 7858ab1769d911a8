// What every service's track preparation shares.
#pragma once

#include <cstddef>
#include <functional>
#include <string>
#include <string_view>

namespace tunegrab::provider {

// The directory, relative to the download directory, for the tracks of an
// artist, album or playlist: the sanitised name, or "." when nothing of it
// is left (so it never leads out of the download directory).
std::string SavePathFrom(std::string_view name);

// Runs task(0) ... task(count - 1), each on a thread of its own, at most 16
// at a time and started in order; returns when all have ended.
void ForEachConcurrently(std::size_t count, const std::function<void(std::size_t)>& task);

}  // namespace tunegrab::provider
