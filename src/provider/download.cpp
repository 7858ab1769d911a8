// The download of one track to its file.
#include <filesystem>

#include "conf/config.h"
#include "ecode/ecode.h"
#include "provider/client.h"
#include "provider/progress_bar.h"
#include "provider/provider.h"
#include "scribe/scribe.h"
#include "utils/file.h"
#include "utils/path.h"

namespace tunegrab::provider {
namespace {

// The download directory joined with the relative one, cleaned: "." and
// empty parts disappear.
std::string JoinClean(const std::string& base, const std::string& relative) {
    std::string joined = (std::filesystem::path(base) / relative).lexically_normal().string();
    while (joined.size() > 1 && joined.back() == '/') joined.pop_back();
    return joined;
}

// The steps both forms share; the serial form shows a progress bar. The
// track is written under a temporary name and only put in place once it is
// complete, so a failed attempt never leaves a partial file under the
// track's name nor touches a file that was there before.
int Download(MP3& track, bool with_progress) {
    if (!track.Playable || track.DownloadURL.empty()) return ecode::SongUnavailable;

    const conf::Config& config = conf::Conf();
    track.SavePath = JoinClean(config.DownloadDir, track.SavePath);
    // A file in the directory's place passes the build, but no track can be
    // written beneath it.
    if (!utils::BuildPathIfNotExist(track.SavePath) || !utils::IsDirectory(track.SavePath)) {
        return ecode::BuildPathException;
    }
    const std::string target = JoinClean(track.SavePath, track.FileName);
    if (!config.DownloadOverwrite && utils::ExistsPath(target).first) {
        return ecode::AlreadyDownloaded;
    }

    scribe::Infof("Downloading: %s", track.FileName);
    scribe::Debug(track.DownloadURL);
    // An error answer is not the track: nothing of it is written.
    kite::Response response = Client(track.Provider).Get(track.DownloadURL).EnsureStatus2xx();
    if (response.Err) return ecode::HTTPRequestException;

    auto file = utils::ReplacementFile::Create(target, with_progress ? 0644 : 0666);
    if (!file) return ecode::BuildFileException;
    const std::int64_t announced = response.R->ContentLength;
    std::optional<ProgressBar> bar;
    if (with_progress) bar.emplace(announced, Console::StandardError());

    auto copied = response.R->Body.CopyTo([&](std::string_view chunk) -> Result<> {
        if (bar) bar->Add(static_cast<std::int64_t>(chunk.size()));
        return file->Write(chunk);
    });
    // A body without a usable length that arrived whole is complete.
    if (!copied || (announced >= 0 && *copied != announced)) return ecode::FileTransferException;
    if (!file->Commit()) return ecode::FileTransferException;
    if (bar) bar->Finish();
    return ecode::Successful;
}

}  // namespace

int MP3::SingleDownload() {
    const int status = Download(*this, true);
    if (status == ecode::Successful) {
        scribe::Info("Download complete");
    } else if (status == ecode::AlreadyDownloaded || status == ecode::SongUnavailable) {
        scribe::Warnf("Download interrupt: %s", ecode::Text(status));
    } else {
        scribe::Errorf("Download error: %s", ecode::Text(status));
    }
    return status;
}

void MP3::ConcurrentDownload(concurrency::Channel<DownloadTask>& results, concurrency::C& limiter) {
    const int status = Download(*this, false);
    if (status == ecode::Successful) {
        scribe::Infof("Download complete: %s", FileName);
    } else if (status == ecode::AlreadyDownloaded || status == ecode::SongUnavailable) {
        scribe::Warnf("Download interrupt: %s: %s", FileName, ecode::Text(status));
    } else {
        scribe::Errorf("Download error: %s: %s", FileName, ecode::Text(status));
    }
    limiter.Done();
    results.Put(DownloadTask{this, status});
}

}  // namespace tunegrab::provider
