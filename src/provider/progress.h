// What a track download tells about its progress. The work reports; an
// observer (the serial progress bar, the overall line of a concurrent run)
// draws.
#pragma once

#include <cstdint>

namespace tunegrab::provider {

struct MP3;

class ProgressObserver {
public:
    virtual ~ProgressObserver() = default;

    // The track's body starts to arrive; `total` bytes are announced (-1:
    // not announced).
    virtual void Begin(const MP3& track, std::int64_t total) = 0;
    // `bytes` more of it were written.
    virtual void Advance(const MP3& track, std::int64_t bytes) = 0;
    // The transfer ended; `complete` tells whether the track is in place.
    virtual void End(const MP3& track, bool complete) = 0;
    // The track is done with, whichever way, a transfer or none (already
    // on disk, unavailable, failed before its body).
    virtual void Settled(const MP3&) {}
};

// Tells nobody.
class NoProgress final : public ProgressObserver {
public:
    void Begin(const MP3&, std::int64_t) override {}
    void Advance(const MP3&, std::int64_t) override {}
    void End(const MP3&, bool) override {}
};

}  // namespace tunegrab::provider
