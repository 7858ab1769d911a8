// What every service's track preparation shares.
#pragma once

#include <cstddef>
#include <functional>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace tunegrab::provider {

// The directory, relative to the download directory, for the tracks of an
// artist, album or playlist: the sanitised name, or "." when nothing of it
// is left (so it never leads out of the download directory).
std::string SavePathFrom(std::string_view name);

// The elements of a list that are there, in order: services' lists may
// hold null entries, which are skipped.
template <class T>
std::vector<T> Present(const std::vector<std::optional<T>>& list) {
    std::vector<T> present;
    for (const auto& element : list) {
        if (element) present.push_back(*element);
    }
    return present;
}

// Runs task(0) ... task(count - 1), each on a thread of its own, at most 16
// at a time and started in order; returns when all have ended.
void ForEachConcurrently(std::size_t count, const std::function<void(std::size_t)>& task);

}  // namespace tunegrab::provider
