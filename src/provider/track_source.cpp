/*
 * Sends a track's requests and cover fetches through the run's client under the track's own
 * provider, and turns the run's settings and configuration into download options. TrackSource
 * holds only references, so the run and the track must outlive it.
 */
#include "provider/track_source.h"

#include "conf/quality.h"

namespace tunegrab::provider {

std::string_view TrackSource::Service() const { return ServiceName(track_.Provider); }

kite::Response TrackSource::Get(const std::string& address,
                                const std::vector<kite::RequestOption>& options) {
    return run_.client.Request(track_.Provider, "GET", address, options);
}

fetch::Cover TrackSource::CoverAt(const std::string& address) {
    // The callback captures this source, so it may be called only while the source lives.
    return run_.covers.For(address, [this](const std::string& at, std::size_t most) {
        return run_.client.GetSmall(track_.Provider, at, most);
    });
}

fetch::Options DownloadOptions(const Context& run) {
    const conf::Settings& settings = run.settings;
    const conf::Config& config = run.config;
    fetch::Options options;
    options.directory = config.DownloadDir;
    options.overwrite = config.DownloadOverwrite;
    options.lyrics = config.Lyrics;
    options.quality = std::string(conf::QualityName(config.Quality));
    options.retries = config.Retries;
    // The settings are plain numbers that get their unit here: a retry_base_ms of 500 becomes 500
    // milliseconds.
    options.retry.base_delay = std::chrono::milliseconds(settings.retry_base_ms);
    options.retry.on_retry = AnnounceRetry;
    options.stall = std::chrono::seconds(settings.stall_seconds);
    options.max_track_bytes = settings.max_track_bytes;
    options.disk_margin_bytes = settings.disk_margin_bytes;
    return options;
}

}  // namespace tunegrab::provider
