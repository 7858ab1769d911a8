/*
 * Keeps one tally per address in call order and turns them into the printed report and the failure
 * log. An address is opened first, then its tracks' outcomes are counted into the newest tally,
 * and printing comes last, summing the tallies and handing the logged records to OutputLog. The
 * tallies and records have no lock, so calls that touch them must not overlap; the two atomic
 * counters can be read meanwhile.
 */
#include "handler/report.h"

#include <algorithm>
#include <cstdio>

#include "ecode/ecode.h"
#include "scribe/scribe.h"
#include "utils/redact.h"

namespace tunegrab::handler {

void Report::BeginAddress(std::string address, std::size_t tracks) {
    Tally& tally = addresses_.emplace_back();
    tally.address = std::move(address);
    tally.total = tracks;
    // Relaxed order is enough: the number stands alone and publishes no other data.
    known_.fetch_add(tracks, std::memory_order_relaxed);
}

void Report::AddressFailed(std::string address, const Error& why) {
    Tally& tally = addresses_.emplace_back();
    tally.address = std::move(address);
    tally.note = "not downloaded: " + utils::Redacted(why.Text());
    tally.failed = true;
}

void Report::AddressEmpty(std::string address) {
    Tally& tally = addresses_.emplace_back();
    tally.address = std::move(address);
    tally.note = "no tracks found for this address";
}

bool Report::AnyAddressFailed() const { return std::ranges::any_of(addresses_, &Tally::failed); }

void Report::Count(const provider::Track& track, const provider::TrackOutcome& outcome) {
    // Needs an earlier BeginAddress, since back() on an empty vector is undefined.
    Tally& tally = addresses_.back();
    switch (ecode::Sort(outcome.Status)) {
        case ecode::Tally::Success:
            ++tally.success;
            break;
        case ecode::Tally::Ignore:
            ++tally.ignore;
            // A track the service gives a reason for not offering is logged
            // with it, and without an address: what it offers instead (a
            // preview) is not the track, and no later run is to fetch it.
            if (outcome.Cause) Log(track, "", outcome);
            break;
        case ecode::Tally::Failure:
            ++tally.failure;
            // The address is kept so that FailedTracks can offer the track again; a record with an
            // empty one is left out there.
            Log(track, track.DownloadURL, outcome);
            break;
    }
}

void Report::Print() const {
    // Addresses with a note add zeros: tallies of 3 and 2 tracks plus a failed address give a
    // total of 5.
    Tally sum;
    for (const Tally& tally : addresses_) {
        sum.total += tally.total;
        sum.success += tally.success;
        sum.failure += tally.failure;
        sum.ignore += tally.ignore;
    }
    std::string lines;
    if (addresses_.size() > 1) {
        lines += '\n';
        for (const Tally& tally : addresses_) {
            const std::string address = scribe::Escaped(tally.address);
            lines +=
                tally.note.empty()
                    ? fmt::format("{} --> total: {}, success: {}, failure: {}, ignore: {}\n",
                                  address, tally.total, tally.success, tally.failure, tally.ignore)
                    : fmt::format("{} --> {}\n", address, scribe::Escaped(tally.note));
        }
    }
    lines += fmt::format("\nDownload report --> total: {}, success: {}, failure: {}, ignore: {}\n",
                         sum.total, sum.success, sum.failure, sum.ignore);
    std::fputs(lines.c_str(), stdout);
    std::fflush(stdout);
    OutputLog(workspace_, logged_, earlier_);
}

void Report::Log(const provider::Track& track, std::string url,
                 const provider::TrackOutcome& outcome) {
    // The values are positional and must follow the field order of DownloadError. SavePath goes in
    // as Directory, which FailedTracksIn turns back into SavePath.
    logged_.push_back({track.FileName, std::move(url), std::string(ecode::Text(outcome.Status)),
                       outcome.Cause ? utils::Redacted(outcome.Cause->Text()) : "",
                       std::string(provider::ServiceName(track.Provider)), track.SavePath});
}

}  // namespace tunegrab::handler
