#include "handler/down.h"

#include "concurrency/channel.h"
#include "concurrency/limiter.h"
#include "concurrency/tasks.h"
#include "concurrency/workers.h"
#include "fetch/serial_downloads.h"
#include "handler/handler.h"
#include "provider/track_source.h"

namespace tunegrab::handler {
namespace {

// Threads that sync and rename the files of a concurrent run.
constexpr std::size_t kPlacers = 4;

// Tells the report of each track done with, as it settles, and passes
// everything on to the observer that draws.
class Settling final : public fetch::ProgressObserver {
public:
    Settling(fetch::ProgressObserver& drawing, Report& report)
        : drawing_(drawing), report_(report) {}

    void Begin(const fetch::Track& track, std::int64_t total) override {
        drawing_.Begin(track, total);
    }
    void Advance(const fetch::Track& track, std::int64_t bytes) override {
        drawing_.Advance(track, bytes);
    }
    void End(const fetch::Track& track, bool complete) override { drawing_.End(track, complete); }
    void Settled(const fetch::Track& track) override {
        report_.Settled();
        drawing_.Settled(track);
    }

private:
    fetch::ProgressObserver& drawing_;
    Report& report_;
};

// What a concurrent download task hands back: the record it downloaded (an
// element of the prepared list) and how it ended.
struct Ended {
    provider::Track* track = nullptr;
    provider::TrackOutcome outcome;
};

}  // namespace

void SingleDownload(const provider::Context& run, std::vector<provider::Track>& tracks,
                    Report& report) {
    const fetch::Options options = provider::DownloadOptions(run);
    fetch::SerialDownloads downloads(run.progress, [&report] { report.Settled(); });
    for (provider::Track& track : tracks) {
        provider::TrackSource source(run, track);
        downloads.Download(options, track, source, [&report, &track](const auto& outcome) {
            report.Count(track, outcome);
        });
    }
}

void ConcurrentDownload(const provider::Context& run, std::vector<provider::Track>& tracks,
                        int slots, fetch::ProgressObserver& overall, Report& report) {
    concurrency::TaskLimiter limiter(slots);
    const fetch::Options options = provider::DownloadOptions(run);
    concurrency::Channel<Ended> results(tracks.size());
    Settling observer(overall, report);
    {
        // Files put in place a few at a time: syncs at once share the disk's
        // commits. As many may wait as there are slots, each with its file.
        concurrency::Workers placers(kPlacers, static_cast<std::size_t>(slots));
        concurrency::StartInOrder(
            tracks.size(), limiter, static_cast<std::size_t>(slots), [&](std::size_t i) {
                provider::Track& track = tracks[i];
                provider::TrackSource source(run, track);
                fetch::DownloadAmongOthers(options, track, source, observer, placers,
                                           [&results, &track](provider::TrackOutcome outcome) {
                                               results.Put(Ended{&track, std::move(outcome)});
                                           });
            });
    }

    // In the order in which the tasks ended.
    for (std::size_t i = 0; i < tracks.size(); ++i) {
        const Ended result = results.Take();
        report.Count(*result.track, result.outcome);
    }
}

}  // namespace tunegrab::handler
