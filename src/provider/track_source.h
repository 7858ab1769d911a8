// A track's download as its service asks: through the run's client with the
// service's headers, its cover from the run's covers, its lyrics from the
// service's lyric call.
#pragma once

#include "fetch/download.h"
#include "fetch/source.h"
#include "provider/context.h"
#include "provider/provider.h"

namespace tunegrab::provider {

class TrackSource final : public fetch::Source {
public:
    TrackSource(const Context& run, const Track& track) : run_(run), track_(track) {}

    std::string_view Service() const override;
    kite::Response Get(const std::string& address,
                       const std::vector<kite::RequestOption>& options) override;
    fetch::Cover CoverAt(const std::string& address) override;
    bool HasLyrics() const override { return static_cast<bool>(track_.Lyrics); }
    std::string Lyrics() override { return track_.Lyrics(run_); }

private:
    const Context& run_;
    const Track& track_;
};

// How the run downloads its tracks, by its settings and configuration as
// they stand.
fetch::Options DownloadOptions(const Context& run);

}  // namespace tunegrab::provider
