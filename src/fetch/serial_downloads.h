// Tracks downloaded one after another, each one's file put in place (synced
// to the disk, then renamed) on a thread of its own while the next track
// starts: asks for its cover, its lyrics and its bytes, which go into its
// file. On a slow disk the sync is the longest wait of a track, and the
// next track needs none of it. Whatever the next track shows waits until
// the one before has said how it ended, so the lines read as if each track
// ran alone, and the run's report comes once the last file is in place.
#pragma once

#include <functional>
#include <future>
#include <optional>

#include "concurrency/workers.h"
#include "fetch/download.h"

namespace tunegrab::fetch {

class SerialDownloads {
public:
    // Hears of a track's outcome, on the caller's thread, after the track's
    // outcome line.
    using Ended = std::move_only_function<void(const TrackOutcome&)>;

    // Each track tells `progress` how it advances; `settled` hears of each
    // track done with, as soon as it is (its file in place, on the thread
    // that put it there), which may be before its outcome is told.
    explicit SerialDownloads(
        ProgressObserver& progress, std::function<void()> settled = [] {});
    // Returns once the last track has ended and its file is in place or gone.
    ~SerialDownloads();
    SerialDownloads(const SerialDownloads&) = delete;
    SerialDownloads& operator=(const SerialDownloads&) = delete;

    // The outcomes reach their `ended` in the tracks' order.
    void Download(const Options& options, Track& track, Source& source, Ended ended);

private:
    // Tells of the track before once it has ended, waiting for that where
    // `wait`; whether it has (or there is none).
    bool Settle(bool wait);

    // The track before, its file going into place.
    struct Pending {
        std::future<TrackOutcome> outcome;
        Ended ended;
    };

    ProgressObserver& progress_;
    const std::function<void()> settled_;
    std::optional<Pending> before_;
    concurrency::Workers placer_{1, 1};
};

}  // namespace tunegrab::fetch
