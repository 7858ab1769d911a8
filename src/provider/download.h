// The download of one track in the steps that the serial and concurrent
// forms arrange differently: everything up to a file that is whole, checked
// and tagged under its temporary name, and then putting it in place.
#pragma once

#include <sys/types.h>

#include <functional>
#include <optional>
#include <string_view>

#include "provider/provider.h"

namespace tunegrab::provider {

// Syncs the track's file to the disk, renames it to the track's name, saves
// its lyrics beside it and ends its progress, in that order, then gives the
// track's outcome. Dropped before it runs, it leaves nothing behind.
using Placing = std::move_only_function<TrackOutcome()>;

// Whether a track's turn to show itself has come, in a run where the track
// before must have said how it ended first; waits for it where `wait`.
using ShowingTurn = std::function<bool(bool wait)>;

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
// line, its progress, a retry), and its bytes may flow meanwhile.
Downloaded Download(const Context& run, Track& track, ProgressObserver& progress, mode_t mode,
                    const ShowingTurn& turn = {});

// The modes the two forms create their files with, under the umask, as
// they always did.
constexpr mode_t kSerialMode = 0644;
constexpr mode_t kConcurrentMode = 0666;

// The outcome's log line, followed by the line of its cause where there is
// one; the track's name, when given, follows the first words.
void LogOutcome(const TrackOutcome& outcome, std::optional<std::string_view> name);

}  // namespace tunegrab::provider
