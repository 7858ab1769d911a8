#include "provider/serial_downloads.h"

#include <chrono>

#include "provider/context.h"
#include "provider/download.h"

namespace tunegrab::provider {

SerialDownloads::SerialDownloads(const Context& run,
                                 std::function<void(Track&, const TrackOutcome&)> ended,
                                 std::function<void()> settled)
    : run_(run), ended_(std::move(ended)), settled_(std::move(settled)) {}

SerialDownloads::~SerialDownloads() { Settle(true); }

void SerialDownloads::Download(Track& track) {
    Downloaded downloaded = provider::Download(run_, track, run_.progress, kSerialMode,
                                               [this](bool wait) { return Settle(wait); });
    // Where the track showed nothing (it was there already, say), the one
    // before has not been told of yet.
    Settle(true);
    if (!downloaded.place) {
        settled_();
        End(track, downloaded.outcome);
        return;
    }
    std::packaged_task<TrackOutcome()> place(
        [this, placing = std::move(downloaded.place)]() mutable {
            TrackOutcome outcome = placing();
            settled_();
            return outcome;
        });
    before_ = Pending{&track, place.get_future()};
    placer_.Run(std::move(place));
}

bool SerialDownloads::Settle(bool wait) {
    if (!before_) return true;
    if (!wait && before_->outcome.wait_for(std::chrono::seconds(0)) != std::future_status::ready) {
        return false;
    }
    Pending before = std::move(*before_);
    before_.reset();
    End(*before.track, before.outcome.get());
    return true;
}

void SerialDownloads::End(Track& track, const TrackOutcome& outcome) {
    LogOutcome(outcome, std::nullopt);
    ended_(track, outcome);
}

}  // namespace tunegrab::provider
