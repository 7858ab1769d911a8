// What every service provides to the run: a request object for one parsed
// music address, and the track records it prepares.
#pragma once

#include <stdexcept>
#include <string>
#include <vector>

#include "concurrency/channel.h"
#include "concurrency/limiter.h"
#include "utils/error.h"

namespace tunegrab::provider {

struct DownloadTask;

// The numbers that name the services.
inline constexpr int NetEase = 0;
inline constexpr int QQ = 1;
inline constexpr int Migu = 2;
inline constexpr int Kugou = 3;
inline constexpr int Kuwo = 4;

// One track to download.
struct MP3 {
    std::string FileName;  // sanitised, with its extension
    // Relative to the download directory until the download starts ("." for a
    // single song); the download then makes it the full directory.
    std::string SavePath;
    bool Playable = false;
    std::string DownloadURL;  // empty when none was obtained
    int Provider = NetEase;

    // Downloads the track with a progress bar and gives its status code.
    int SingleDownload();
    // Downloads the track as one task of a concurrent run: logs the outcome,
    // releases its slot of the limiter, then hands the result over.
    void ConcurrentDownload(concurrency::Channel<DownloadTask>& results, concurrency::C& limiter);
};

// What a concurrent download task hands back: the record it downloaded (an
// element of the prepared list) and the status code it ended with.
struct DownloadTask {
    MP3* Mp3 = nullptr;
    int Status = 0;
};

// One parsed music address of a service. Used from one thread only; the run
// calls RequireLogin, Login (only when required), Do and Prepare, in order.
class MusicRequest {
public:
    virtual ~MusicRequest() = default;

    // Fetches the catalogue data for the address and keeps it.
    virtual Result<> Do() = 0;
    // Logs in; on success the login cookies are in the configuration.
    virtual Result<> Login() = 0;
    // Turns what Do kept into track records, download addresses resolved.
    virtual Result<std::vector<MP3>> Prepare() = 0;
    // Whether the service needs a login that the configuration lacks.
    virtual bool RequireLogin() = 0;
};

// The requests of a service that needs no account.
class NoLoginRequest : public MusicRequest {
public:
    // Never called: RequireLogin says no login is needed.
    Result<> Login() override { throw std::logic_error("implement me"); }
    bool RequireLogin() override { return false; }
};

}  // namespace tunegrab::provider
