#include "handler/down.h"

#include <cstdio>

#include "concurrency/channel.h"
#include "concurrency/limiter.h"
#include "concurrency/tasks.h"
#include "concurrency/workers.h"
#include "ecode/ecode.h"
#include "handler/handler.h"
#include "provider/serial_downloads.h"

namespace tunegrab::handler {
namespace {

// Threads that sync and rename the files of a concurrent run.
constexpr std::size_t kPlacers = 4;

// Counts outcomes as success, failure and ignore, and reports them.
//
// A failed track leaves nothing to remove: its download writes under a
// temporary name, which it takes away itself when it fails, so the file at
// the track's own path is whatever was there before and stays.
class Report {
public:
    Report(std::string workspace, std::size_t total, EarlierLog earlier)
        : workspace_(std::move(workspace)), total_(total), earlier_(earlier) {}

    void Count(const provider::MP3& track, const provider::TrackOutcome& outcome) {
        switch (ecode::Sort(outcome.Status)) {
            case ecode::Tally::Success:
                ++success_;
                break;
            case ecode::Tally::Ignore:
                ++ignore_;
                // A track the service gives a reason for not offering is
                // logged with it, and without an address: what it offers
                // instead (a preview) is not the track, and no later run
                // is to fetch it.
                if (outcome.Cause) Log(track, "", outcome);
                break;
            case ecode::Tally::Failure:
                ++failures_;
                Log(track, track.DownloadURL, outcome);
                break;
        }
    }

    void Print() const {
        std::printf("\nDownload report --> total: %zu, success: %zu, failure: %zu, ignore: %zu\n",
                    total_, success_, failures_, ignore_);
        std::fflush(stdout);
        outputLog(workspace_, logged_, earlier_);
    }

private:
    void Log(const provider::MP3& track, std::string url, const provider::TrackOutcome& outcome) {
        logged_.push_back({track.FileName, std::move(url), std::string(ecode::Text(outcome.Status)),
                           outcome.Cause ? outcome.Cause->Text() : "",
                           std::string(provider::ServiceName(track.Provider)), track.SavePath});
    }

    const std::string workspace_;
    const std::size_t total_;
    const EarlierLog earlier_;
    std::size_t success_ = 0;
    std::size_t ignore_ = 0;
    std::size_t failures_ = 0;
    std::vector<DownloadError> logged_;  // the failures, and ignored tracks with a reason
};

}  // namespace

void SingleDownload(const provider::Context& run, std::vector<provider::MP3>& tracks,
                    EarlierLog earlier) {
    Report report(run.config.Workspace, tracks.size(), earlier);
    {
        provider::SerialDownloads downloads(
            run, [&](provider::MP3& track, const provider::TrackOutcome& outcome) {
                report.Count(track, outcome);
            });
        for (provider::MP3& track : tracks) downloads.Download(track);
    }
    report.Print();
}

void ConcurrentDownload(const provider::Context& run, std::vector<provider::MP3>& tracks, int slots,
                        provider::ProgressObserver& overall, EarlierLog earlier) {
    concurrency::C limiter(slots);
    concurrency::Channel<provider::DownloadTask> results(tracks.size());
    {
        // Files put in place a few at a time: syncs at once share the disk's
        // commits. As many may wait as there are slots, each with its file.
        concurrency::Workers placers(kPlacers, static_cast<std::size_t>(slots));
        concurrency::StartInOrder(
            tracks.size(), limiter, static_cast<std::size_t>(slots),
            [&](std::size_t i) { tracks[i].ConcurrentDownload(run, overall, placers, results); });
    }

    // In the order in which the tasks ended.
    Report report(run.config.Workspace, tracks.size(), earlier);
    for (std::size_t i = 0; i < tracks.size(); ++i) {
        const provider::DownloadTask result = results.Take();
        report.Count(*result.Mp3, result.Outcome);
    }
    report.Print();
}

}  // namespace tunegrab::handler
