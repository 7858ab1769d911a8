// What a run did, address by address: the outcomes of its tracks counted as
// success, failure and ignore, the one-line report, and the failure log.
#pragma once

#include <atomic>
#include <cstddef>
#include <string>
#include <vector>

#include "handler/handler.h"
#include "provider/provider.h"
#include "utils/error.h"

namespace tunegrab::handler {

// A failed track leaves nothing to remove: its download writes under a
// temporary name, which it takes away itself when it fails, so the file at
// the track's own path is whatever was there before and stays.
class Report {
public:
    Report(std::string workspace, EarlierLog earlier)
        : workspace_(std::move(workspace)), earlier_(earlier) {}

    // The tracks that follow are those of this address, `tracks` of them.
    void BeginAddress(std::string address, std::size_t tracks);
    // The address gave no tracks to download, for this reason.
    void AddressFailed(std::string address, const Error& why);
    // The address's page lists no track.
    void AddressEmpty(std::string address);
    // Counts the outcome to the address begun last.
    void Count(const provider::Track& track, const provider::TrackOutcome& outcome);
    // A track is done with, before its outcome is counted (a concurrent run
    // counts them all at its end). Safe from any thread.
    void Settled() { settled_.fetch_add(1, std::memory_order_relaxed); }

    // Tracks done with, and tracks known to the run so far; safe from any
    // thread, an interrupt's included.
    std::size_t SettledTracks() const { return settled_.load(std::memory_order_relaxed); }
    std::size_t KnownTracks() const { return known_.load(std::memory_order_relaxed); }
    bool AnyAddressFailed() const;

    // One line per address when there was more than one, the report of the
    // whole run, and the failure log.
    void Print() const;

private:
    struct Tally {
        std::string address;
        std::size_t total = 0;
        std::size_t success = 0;
        std::size_t failure = 0;
        std::size_t ignore = 0;
        std::string note;  // why the address gave no tracks, when it did not
        bool failed = false;
    };

    void Log(const provider::Track& track, std::string url, const provider::TrackOutcome& outcome);

    const std::string workspace_;
    const EarlierLog earlier_;
    std::vector<Tally> addresses_;
    std::vector<DownloadError> logged_;  // the failures, and ignored tracks with a reason
    std::atomic<std::size_t> settled_{0};
    std::atomic<std::size_t> known_{0};
};

}  // namespace tunegrab::handler
