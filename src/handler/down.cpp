#include "handler/down.h"

#include "concurrency/channel.h"
#include "concurrency/limiter.h"
#include "concurrency/tasks.h"
#include "concurrency/workers.h"
#include "handler/handler.h"
#include "provider/serial_downloads.h"

namespace tunegrab::handler {
namespace {

// Threads that sync and rename the files of a concurrent run.
constexpr std::size_t kPlacers = 4;

// Tells the report of each track done with, as it settles, and passes
// everything on to the observer that draws.
class Settling final : public provider::ProgressObserver {
public:
    Settling(provider::ProgressObserver& drawing, Report& report)
        : drawing_(drawing), report_(report) {}

    void Begin(const provider::Track& track, std::int64_t total) override {
        drawing_.Begin(track, total);
    }
    void Advance(const provider::Track& track, std::int64_t bytes) override {
        drawing_.Advance(track, bytes);
    }
    void End(const provider::Track& track, bool complete) override {
        drawing_.End(track, complete);
    }
    void Settled(const provider::Track& track) override {
        report_.Settled();
        drawing_.Settled(track);
    }

private:
    provider::ProgressObserver& drawing_;
    Report& report_;
};

}  // namespace

void SingleDownload(const provider::Context& run, std::vector<provider::Track>& tracks,
                    Report& report) {
    provider::SerialDownloads downloads(
        run,
        [&](provider::Track& track, const provider::TrackOutcome& outcome) {
            report.Count(track, outcome);
        },
        [&report] { report.Settled(); });
    for (provider::Track& track : tracks) downloads.Download(track);
}

void ConcurrentDownload(const provider::Context& run, std::vector<provider::Track>& tracks,
                        int slots, provider::ProgressObserver& overall, Report& report) {
    concurrency::TaskLimiter limiter(slots);
    concurrency::Channel<provider::DownloadTask> results(tracks.size());
    Settling observer(overall, report);
    {
        // Files put in place a few at a time: syncs at once share the disk's
        // commits. As many may wait as there are slots, each with its file.
        concurrency::Workers placers(kPlacers, static_cast<std::size_t>(slots));
        concurrency::StartInOrder(
            tracks.size(), limiter, static_cast<std::size_t>(slots),
            [&](std::size_t i) { tracks[i].ConcurrentDownload(run, observer, placers, results); });
    }

    // In the order in which the tasks ended.
    for (std::size_t i = 0; i < tracks.size(); ++i) {
        const provider::DownloadTask result = results.Take();
        report.Count(*result.Record, result.Outcome);
    }
}

}  // namespace tunegrab::handler
