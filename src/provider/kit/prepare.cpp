#include "provider/kit/prepare.h"

#include "concurrency/limiter.h"
#include "concurrency/tasks.h"
#include "utils/path.h"

namespace tunegrab::provider::kit {

MP3 NamedTrack(Service service, std::string_view file_name) {
    MP3 track;
    track.FileName = utils::TrimInvalidFilePathChars(file_name);
    track.Playable = true;
    track.Provider = service;
    return track;
}

std::string SavePathFrom(std::string_view name) {
    std::string clean = utils::TrimInvalidFilePathChars(name);
    return clean.empty() ? "." : clean;
}

void ForEachConcurrently(std::size_t count, const std::function<void(std::size_t)>& task) {
    constexpr int kTasks = 16;
    concurrency::C limiter(kTasks);
    concurrency::StartInOrder(count, limiter, kTasks, task);
}

}  // namespace tunegrab::provider::kit
