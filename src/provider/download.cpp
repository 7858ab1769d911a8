// The download of one track to its file.
#include <cerrno>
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

TrackOutcome Failed(Status status, Error cause) { return {status, std::move(cause)}; }

// The steps both forms share. The track is written under a temporary name
// and only put in place once it is complete, so a failed attempt never
// leaves a partial file under the track's name nor touches a file that was
// there before. Serial downloads (those with an observer) create their file
// with mode 0644, concurrent ones with 0666, both under the umask.
TrackOutcome Download(const Context& run, MP3& track, ProgressObserver* progress) {
    if (!track.Playable || track.DownloadURL.empty()) return {Status::SongUnavailable, {}};

    const conf::Config& config = run.config;
    const std::string directory = JoinClean(config.DownloadDir, track.SavePath);
    if (auto built = utils::BuildPathIfNotExist(directory); !built) {
        return Failed(Status::BuildPathException, built.error());
    }
    // A file in the directory's place passes the build, but no track can be
    // written beneath it.
    if (!utils::IsDirectory(directory)) {
        return Failed(Status::BuildPathException, SystemError("mkdir", directory, ENOTDIR));
    }
    const std::string target = JoinClean(directory, track.FileName);
    // No track is ever written empty, so an empty file under its name is not
    // one (a crash or another program left it) and is replaced.
    if (!config.DownloadOverwrite && utils::ExistsPath(target).first &&
        !utils::IsEmptyFile(target)) {
        return {Status::AlreadyDownloaded, {}};
    }

    scribe::Infof("Downloading: %s", track.FileName);
    scribe::Debug(track.DownloadURL);
    // Only a 200 answer is the track (we ask for no range, so a 206 is a part
    // of it, and a 204 nothing): nothing of any other answer is written.
    kite::Response response =
        run.client.For(track.Provider).Get(track.DownloadURL).EnsureStatus(200);
    if (response.Err) return Failed(Status::HTTPRequestException, *response.Err);

    auto file = utils::ReplacementFile::Create(target, progress != nullptr ? 0644 : 0666);
    if (!file) return Failed(Status::BuildFileException, file.error());
    const std::int64_t announced = response.R->ContentLength;
    std::optional<Transfer> transfer;
    if (progress != nullptr) transfer.emplace(*progress, track, announced);

    auto copied = response.R->Body.CopyTo([&](std::string_view chunk) -> Result<> {
        if (transfer) transfer->Advance(static_cast<std::int64_t>(chunk.size()));
        return file->Write(chunk);
    });
    if (!copied) return Failed(Status::FileTransferException, copied.error());
    // A body without a usable length that arrived whole is complete.
    if (announced >= 0 && *copied != announced) {
        return Failed(Status::FileTransferException,
                      Errorf("the answer announced %lld bytes but carried %lld",
                             static_cast<long long>(announced), static_cast<long long>(*copied)));
    }
    if (auto committed = file->Commit(); !committed) {
        return Failed(Status::FileTransferException, committed.error());
    }
    if (transfer) transfer->Complete();
    return {};
}

// The outcome's log line, followed by the line of its cause where there is
// one; the track's name, when given, follows the first words.
void LogOutcome(const TrackOutcome& outcome, std::optional<std::string_view> name) {
    const std::string subject = name ? ": " + std::string(*name) : "";
    const auto [level, line] = [&]() -> std::pair<scribe::LogLevel, std::string> {
        switch (ecode::Sort(outcome.Status)) {
            case ecode::Tally::Success:
                return {scribe::LogLevel::Info, "Download complete" + subject};
            case ecode::Tally::Ignore:
                return {scribe::LogLevel::Warn, fmt::format("Download interrupt{}: {}", subject,
                                                            ecode::Text(outcome.Status))};
            case ecode::Tally::Failure:
                break;
        }
        return {scribe::LogLevel::Error,
                fmt::format("Download error{}: {}", subject, ecode::Text(outcome.Status))};
    }();
    if (outcome.Cause) {
        scribe::WithCause(level, line, outcome.Cause->Text());
    } else {
        scribe::Default().Output(std::source_location::current(), line, level);
    }
}

}  // namespace

TrackOutcome MP3::SingleDownload(const Context& run) {
    TrackOutcome outcome = Download(run, *this, &run.progress);
    LogOutcome(outcome, std::nullopt);
    return outcome;
}

// Each line names its track: lines of tracks in flight interleave.
void MP3::ConcurrentDownload(const Context& run, concurrency::Channel<DownloadTask>& results) {
    TrackOutcome outcome = Download(run, *this, nullptr);
    LogOutcome(outcome, FileName);
    results.Put(DownloadTask{this, std::move(outcome)});
}

}  // namespace tunegrab::provider
