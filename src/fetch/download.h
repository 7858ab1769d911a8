// The download of one track in the steps that the serial and concurrent
// forms arrange differently: everything up to a file that is whole, checked
// and tagged under its temporary name, and then putting it in place.
#pragma once

#include <sys/types.h>

#include <chrono>
#include <cstdint>
#include <functional>
#include <optional>
#include <string>
#include <string_view>

#include "concurrency/workers.h"
#include "fetch/progress.h"
#include "fetch/source.h"
#include "fetch/track.h"
#include "kite/retry.h"

namespace tunegrab::fetch {

// How a run downloads its tracks.
struct Options {
    std::string directory;   // the download directory
    bool overwrite = false;  // a track's file already there is downloaded again
    bool lyrics = false;     // tracks take the lyrics their service has
    std::string quality;     // the quality asked for, written into the tags
    // A whole attempt at a track again, where one failed for a passing
    // reason: how often, how long after, and the line that says so.
    int retries = 0;
    kite::RetryPolicy retry;
    std::chrono::seconds stall{30};      // a body that sends nothing so long is given up
    std::int64_t max_track_bytes = 0;    // a body that announced no length
    std::int64_t disk_margin_bytes = 0;  // the free space a track leaves
};

// Syncs the track's file to the disk, renames it to the track's name, saves
// its lyrics beside it and ends its progress, in that order, then gives the
// track's outcome. Dropped before it runs, it leaves nothing behind.
using Placing = std::move_only_function<TrackOutcome()>;

// Whether a track's turn to show itself has come, in a run where the track
// before must have said how it ended first; waits for it where `wait`.
using ShowingTurn = std::function<bool(bool wait)>;

// The file, relative to the download directory, that is the track on disk
// already under its name: one that is not empty (no track is ever written
// empty). Empty where there is none.
std::string AlreadySaved(const std::string& download_directory, const Track& track);

// What a download leaves: the track's outcome, or what puts its file in
// place and then gives the outcome.
struct Downloaded {
    TrackOutcome outcome;  // the track's, where `place` is empty
    Placing place;
};

// The steps both forms share. The track is written under a temporary name
// and only put in place once it is complete, so a failed attempt never
// leaves a partial file under the track's name nor touches a file that was
// there before. The file gets `mode` under the umask. Where there is a
// `turn`, the track shows nothing before it has come (its "Downloading:"
// line, its progress, a retry), and its bytes may flow meanwhile. The
// source is done with once this returns.
Downloaded Download(const Options& options, Track& track, Source& source,
                    ProgressObserver& progress, mode_t mode, const ShowingTurn& turn = {});

// Downloads the track as one task of a concurrent run, telling the run's
// overall observer, and returns once its bytes are in: one of the `placers`
// puts its file in place, logs the outcome (naming the track: lines of
// tracks in flight interleave) and tells the observer the track settled,
// then `ended` hears the outcome, while the task's slot takes the next
// track.
void DownloadAmongOthers(const Options& options, Track& track, Source& source,
                         ProgressObserver& overall, concurrency::Workers& placers,
                         std::move_only_function<void(TrackOutcome)> ended);

// The modes the two forms create their files with, under the umask, as
// they always did.
constexpr mode_t kSerialMode = 0644;
constexpr mode_t kConcurrentMode = 0666;

// The outcome's log line, followed by the line of its cause where there is
// one; the track's name, when given, follows the first words.
void LogOutcome(const TrackOutcome& outcome, std::optional<std::string_view> name);

}  // namespace tunegrab::fetch
