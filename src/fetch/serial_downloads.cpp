/*
 * Splits each download in two: the transfer runs on the caller's thread, and putting the file in
 * place goes to the single worker. `before_` holds at most one such placing with its callback, and
 * Settle empties it before the next is queued, which keeps outcomes in track order.
 */
#include "fetch/serial_downloads.h"

#include <chrono>

namespace tunegrab::fetch {
namespace {

void End(const TrackOutcome& outcome, SerialDownloads::Ended& ended) {
    LogOutcome(outcome, std::nullopt);
    ended(outcome);
}

}  // namespace

SerialDownloads::SerialDownloads(ProgressObserver& progress, std::function<void()> settled)
    : progress_(progress), settled_(std::move(settled)) {}

SerialDownloads::~SerialDownloads() { Settle(true); }

void SerialDownloads::Download(const Options& options, Track& track, Source& source, Ended ended) {
    Downloaded downloaded = fetch::Download(options, track, source, progress_, kSerialMode,
                                            [this](bool wait) { return Settle(wait); });
    // Where the track showed nothing (it was there already, say), the one
    // before has not been told of yet.
    Settle(true);
    // No placing is left to run, so the outcome is already final. `settled_` cannot overlap the
    // worker's call here, because Settle(true) has waited for that task to return.
    if (!downloaded.place) {
        settled_();
        End(downloaded.outcome, ended);
        return;
    }
    std::packaged_task<TrackOutcome()> place(
        [this, placing = std::move(downloaded.place)]() mutable {
            TrackOutcome outcome = placing();
            settled_();
            return outcome;
        });
    before_ = Pending{place.get_future(), std::move(ended)};
    placer_.Run(std::move(place));
}

bool SerialDownloads::Settle(bool wait) {
    if (!before_) return true;
    if (!wait && before_->outcome.wait_for(std::chrono::seconds(0)) != std::future_status::ready) {
        return false;
    }
    Pending before = std::move(*before_);
    // A moved-from optional still holds a value: without the reset, the next Settle would wait on
    // a future that has no state.
    before_.reset();
    End(before.outcome.get(), before.ended);
    return true;
}

}  // namespace tunegrab::fetch
