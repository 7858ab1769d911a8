#include "handler/down.h"

#include <cstdio>

#include "concurrency/channel.h"
#include "concurrency/limiter.h"
#include "concurrency/tasks.h"
#include "ecode/ecode.h"
#include "handler/handler.h"

namespace tunegrab::handler {
namespace {

// Sorts outcomes into success, failure and ignore, and reports them.
//
// A failed track leaves nothing to remove: its download writes under a
// temporary name, which it takes away itself when it fails, so the file at
// the track's own path is whatever was there before and stays.
class Tally {
public:
    explicit Tally(std::size_t total) : total_(total) {}

    void Count(const provider::MP3& track, int status) {
        if (status == ecode::Successful) {
            ++success_;
        } else if (status == ecode::AlreadyDownloaded || status == ecode::SongUnavailable) {
            ++ignore_;
        } else {
            failures_.push_back(
                {track.FileName, track.DownloadURL, std::string(ecode::Text(status))});
        }
    }

    void Report() const {
        std::printf("\nDownload report --> total: %zu, success: %zu, failure: %zu, ignore: %zu\n",
                    total_, success_, failures_.size(), ignore_);
        std::fflush(stdout);
        outputLog(failures_);
    }

private:
    const std::size_t total_;
    std::size_t success_ = 0;
    std::size_t ignore_ = 0;
    std::vector<DownloadError> failures_;
};

}  // namespace

void SingleDownload(std::vector<provider::MP3>& tracks) {
    Tally tally(tracks.size());
    for (provider::MP3& track : tracks) tally.Count(track, track.SingleDownload());
    tally.Report();
}

void ConcurrentDownload(std::vector<provider::MP3>& tracks, int slots) {
    concurrency::C limiter(slots);
    concurrency::Channel<provider::DownloadTask> results(tracks.size());
    concurrency::StartInOrder(
        tracks.size(), limiter, static_cast<std::size_t>(slots),
        [&](std::size_t i) { tracks[i].ConcurrentDownload(results, limiter); });

    // In the order in which the tasks ended.
    Tally tally(tracks.size());
    for (std::size_t i = 0; i < tracks.size(); ++i) {
        const provider::DownloadTask result = results.Take();
        tally.Count(*result.Mp3, result.Status);
    }
    tally.Report();
}

}  // namespace tunegrab::handler
