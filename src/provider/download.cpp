// The download of one track to its file.
#include <filesystem>
#include <optional>
#include <string_view>

#include "ecode/ecode.h"
#include "provider/context.h"
#include "provider/provider.h"
#include "scribe/scribe.h"
#include "utils/file.h"
#include "utils/path.h"

namespace tunegrab::provider {
namespace {

using ecode::Status;

// The download directory joined with the relative one, cleaned: "." and
// empty parts disappear.
std::string JoinClean(const std::string& base, const std::string& relative) {
    std::string joined = (std::filesystem::path(base) / relative).lexically_normal().string();
    while (joined.size() > 1 && joined.back() == '/') joined.pop_back();
    return joined;
}

// Tells the observer that a transfer it was told of has ended, whichever
// way the download leaves.
class Transfer {
public:
    Transfer(ProgressObserver& progress, const MP3& track, std::int64_t total)
        : progress_(progress), track_(track) {
        progress_.Begin(track_, total);
    }
    Transfer(const Transfer&) = delete;
    Transfer& operator=(const Transfer&) = delete;
    ~Transfer() { progress_.End(track_, complete_); }

    void Advance(std::int64_t bytes) { progress_.Advance(track_, bytes); }
    void Complete() { complete_ = true; }

private:
    ProgressObserver& progress_;
    const MP3& track_;
    bool complete_ = false;
};

// The steps both forms share. The track is written under a temporary name
// and only put in place once it is complete, so a failed attempt never
// leaves a partial file under the track's name nor touches a file that was
// there before. Serial downloads (those with an observer) create their file
// with mode 0644, concurrent ones with 0666, both under the umask.
Status Download(const Context& run, MP3& track, ProgressObserver* progress) {
    if (!track.Playable || track.DownloadURL.empty()) return Status::SongUnavailable;

    const conf::Config& config = run.config;
    track.SavePath = JoinClean(config.DownloadDir, track.SavePath);
    // A file in the directory's place passes the build, but no track can be
    // written beneath it.
    if (!utils::BuildPathIfNotExist(track.SavePath) || !utils::IsDirectory(track.SavePath)) {
        return Status::BuildPathException;
    }
    const std::string target = JoinClean(track.SavePath, track.FileName);
    // No track is ever written empty, so an empty file under its name is not
    // one (a crash or another program left it) and is replaced.
    if (!config.DownloadOverwrite && utils::ExistsPath(target).first &&
        !utils::IsEmptyFile(target)) {
        return Status::AlreadyDownloaded;
    }

    scribe::Infof("Downloading: %s", track.FileName);
    scribe::Debug(track.DownloadURL);
    // Only a 200 answer is the track (we ask for no range, so a 206 is a part
    // of it, and a 204 nothing): nothing of any other answer is written.
    kite::Response response =
        run.client.For(track.Provider).Get(track.DownloadURL).EnsureStatus(200);
    if (response.Err) return Status::HTTPRequestException;

    auto file = utils::ReplacementFile::Create(target, progress != nullptr ? 0644 : 0666);
    if (!file) return Status::BuildFileException;
    const std::int64_t announced = response.R->ContentLength;
    std::optional<Transfer> transfer;
    if (progress != nullptr) transfer.emplace(*progress, track, announced);

    auto copied = response.R->Body.CopyTo([&](std::string_view chunk) -> Result<> {
        if (transfer) transfer->Advance(static_cast<std::int64_t>(chunk.size()));
        return file->Write(chunk);
    });
    // A body without a usable length that arrived whole is complete.
    if (!copied || (announced >= 0 && *copied != announced)) return Status::FileTransferException;
    if (!file->Commit()) return Status::FileTransferException;
    if (transfer) transfer->Complete();
    return Status::Successful;
}

// The outcome's log line; the track's name, when given, follows the first
// words.
void LogOutcome(Status status, std::optional<std::string_view> name) {
    const std::string subject = name ? ": " + std::string(*name) : "";
    switch (ecode::Sort(status)) {
        case ecode::Tally::Success:
            scribe::Infof("Download complete%s", subject);
            break;
        case ecode::Tally::Ignore:
            scribe::Warnf("Download interrupt%s: %s", subject, ecode::Text(status));
            break;
        case ecode::Tally::Failure:
            scribe::Errorf("Download error%s: %s", subject, ecode::Text(status));
            break;
    }
}

}  // namespace

Status MP3::SingleDownload(const Context& run) {
    const Status status = Download(run, *this, &run.progress);
    LogOutcome(status, std::nullopt);
    return status;
}

// Each line names its track: lines of tracks in flight interleave.
void MP3::ConcurrentDownload(const Context& run, concurrency::Channel<DownloadTask>& results) {
    const Status status = Download(run, *this, nullptr);
    LogOutcome(status, FileName);
    results.Put(DownloadTask{this, status});
}

}  // namespace tunegrab::provider
