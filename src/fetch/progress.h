// What a track download tells about its progress. The work reports; an
// observer (the serial progress bar, the overall line of a concurrent run)
// draws.
#pragma once

#include <cstdint>

namespace tunegrab::fetch {

struct Track;

class ProgressObserver {
public:
    virtual ~ProgressObserver() = default;

    // The track's body starts to arrive; `total` bytes are announced (-1:
    // not announced).
    virtual void Begin(const Track& track, std::int64_t total) = 0;
    // `bytes` more of it were written.
    virtual void Advance(const Track& track, std::int64_t bytes) = 0;
    // The transfer ended; `complete` tells whether the track is in place.
    virtual void End(const Track& track, bool complete) = 0;
    // The track is done with, whichever way, a transfer or none (already
    // on disk, unavailable, failed before its body).
    virtual void Settled(const Track&) {}
};

// Tells nobody.
class NoProgress final : public ProgressObserver {
public:
    void Begin(const Track&, std::int64_t) override {}
    void Advance(const Track&, std::int64_t) override {}
    void End(const Track&, bool) override {}
};

}  // namespace tunegrab::fetch
