// The download of one track to its file.
#include "fetch/download.h"

#include <algorithm>
#include <atomic>
#include <cerrno>
#include <chrono>
#include <filesystem>
#include <functional>
#include <future>
#include <memory>
#include <mutex>
#include <optional>
#include <string_view>

#include "ecode/ecode.h"
#include "fetch/audio_type.h"
#include "fetch/track_sink.h"
#include "media/audio_file.h"
#include "media/head_tags.h"
#include "scribe/scribe.h"
#include "utils/file.h"
#include "utils/path.h"
#include "utils/random.h"

namespace tunegrab::fetch {
namespace {

using ecode::Status;

// The download directory joined with the relative one, cleaned: "." and
// empty parts disappear.
std::string JoinClean(const std::string& base, const std::string& relative) {
    std::string joined = (std::filesystem::path(base) / relative).lexically_normal().string();
    while (joined.size() > 1 && joined.back() == '/') joined.pop_back();
    return joined;
}

// Tells the observer of a transfer once it is shown, the bytes that came
// before with it, and of its end, whichever way the download leaves. Until
// then the bytes go to the file unseen: in a serial run the track before
// may still be ending.
class Transfer {
public:
    Transfer(ProgressObserver& progress, const Track& track, std::int64_t total)
        : progress_(progress), track_(track), total_(total) {}
    Transfer(const Transfer&) = delete;
    Transfer& operator=(const Transfer&) = delete;
    ~Transfer() {
        if (shown_) progress_.End(track_, complete_);
    }

    void Show() {
        std::lock_guard lock(mu_);
        if (shown_) return;
        progress_.Begin(track_, total_);
        if (unseen_ > 0) progress_.Advance(track_, unseen_);
        shown_.store(true, std::memory_order_release);
    }
    // From the transport's thread, while the download's may show it.
    void Advance(std::int64_t bytes) {
        if (!shown_.load(std::memory_order_acquire)) {
            std::lock_guard lock(mu_);
            if (!shown_) {
                unseen_ += bytes;
                return;
            }
        }
        progress_.Advance(track_, bytes);
    }
    void Complete() { complete_ = true; }

private:
    ProgressObserver& progress_;
    const Track& track_;
    const std::int64_t total_;
    std::mutex mu_;
    std::atomic<bool> shown_ = false;
    std::int64_t unseen_ = 0;
    bool complete_ = false;
};

// The track's "Downloading:" line, said once, and as late as it must be:
// until its turn comes (where the run has turns) the track shows nothing.
class Announcement {
public:
    Announcement(std::string name, const ShowingTurn& turn) : name_(std::move(name)), turn_(turn) {}

    // Says it once the turn has come, waiting for that where `wait`;
    // whether it is said.
    bool Make(bool wait) {
        if (made_) return true;
        if (turn_ && !turn_(wait)) return false;
        made_ = true;
        scribe::Infof("Downloading: {}", name_);
        return true;
    }

private:
    const std::string name_;
    const ShowingTurn& turn_;
    bool made_ = false;
};

TrackOutcome Failed(Status status, Error cause) { return {status, std::move(cause), {}}; }

// One attempt's outcome, and whether another attempt may fare better.
struct Attempt {
    TrackOutcome outcome;
    bool transient = false;
    // The address answered with no track (not at all, not 200, or what came
    // is no audio or a clip): nothing is left of it.
    bool address_failed = false;
    kite::Response response;  // its head names the server's Retry-After
    Placing place;            // the file, once it is the track
};

// Whether an address that failed so is of no use to any track: no answer at
// all, or an answer that no such file is there for anybody.
bool Gone(const kite::Response& response) {
    if (!response.R) return true;
    const int status = response.R->StatusCode;
    return status == 403 || status == 404 || status == 410;
}

// The tags of the track: what the catalogue told of it, or, where it told
// nothing, what its "Artist - Title" name says; its cover, and its lyrics
// where asked for and had. Cover and lyrics are fetched on a thread of
// their own, so that they come while the track's own request and body do.
std::shared_future<media::Tags> TagsOf(const Options& options, const Track& track, Source& source) {
    const std::string& name = track.FileName;
    const TrackInfo& info = track.Info;
    media::Tags tags;
    tags.title = info.Title;
    tags.artists = info.Artists;
    if (tags.title.empty() && tags.artists.empty()) {
        const std::string stem = name.substr(0, name.rfind('.'));
        const std::size_t dash = stem.find(" - ");
        if (dash == std::string::npos) {
            tags.title = stem;
        } else {
            tags.artists = {stem.substr(0, dash)};
            tags.title = stem.substr(dash + 3);
        }
    }
    tags.album = info.Album;
    tags.album_artist = info.AlbumArtist;
    tags.track = info.Track;
    tags.disc = info.Disc;
    tags.year = info.Year;
    tags.service = std::string(source.Service());
    tags.song_id = info.SongId;
    tags.quality = options.quality;
    const bool lyrics = options.lyrics && source.HasLyrics();
    const bool nothing_to_fetch = info.CoverURL.empty() && !lyrics;
    auto fetch_extras = [&source, tags = std::move(tags), cover_address = info.CoverURL, lyrics,
                         name]() mutable {
        const Cover cover = source.CoverAt(cover_address);
        tags.cover = cover.bytes;
        tags.cover_type = cover.type;
        if (lyrics) tags.lyrics = source.Lyrics();
        // No song's lyric is this long: such a text would only swell the
        // file and its .lrc.
        if (tags.lyrics.size() > kMostLyricBytes) {
            scribe::Warnf("{}: lyrics of {} bytes, more than the {} taken, are left out", name,
                          tags.lyrics.size(), kMostLyricBytes);
            tags.lyrics.clear();
        }
        // An MP3's head is these tags alone: rendered here, they cost the
        // thread that receives every body nothing.
        if (AudioTypeOf(name) == "mp3") {
            if (auto id3 = media::TaggedHead("mp3", {}, tags)) tags.id3 = std::move(*id3);
        }
        return std::move(tags);
    };
    // With nothing to fetch, the tags are there at once: a thread that
    // starts late would only hold the head back.
    if (nothing_to_fetch) {
        std::promise<media::Tags> ready;
        ready.set_value(fetch_extras());
        return ready.get_future().share();
    }
    // Where no thread can be had, they are fetched when first waited for.
    return std::async(std::launch::async | std::launch::deferred, std::move(fetch_extras)).share();
}

// What makes a whole body the track: audio, not a page saved under the
// track's name; as long as the song, where the catalogue says how long that
// is, not a clip of it; then tagged, where its head did not take the tags
// as it came (tags that cannot be written leave the file as it came, with a
// Warn line; a write of them that failed fails the track, as a failed
// transfer does, and the disk's margin holds for them too). The outcome
// where it is not the track.
std::optional<TrackOutcome> Finish(const Track& track, const std::string& path,
                                   const std::string& name, const media::Tags& tags, bool tagged,
                                   std::int64_t head_bytes, std::int64_t disk_margin) {
    const std::string type = AudioTypeOf(name);
    if (!media::KnowsType(type)) {
        scribe::Debugf("{}: files of this type are kept as they come, unchecked", name);
        return std::nullopt;
    }
    // The head with our tags is not read again: only the audio after it.
    const auto seconds = media::AudioSeconds(path, type, head_bytes);
    if (!seconds) return Failed(Status::FileTransferException, seconds.error());
    const std::int64_t song = track.Info.Seconds;
    const std::int64_t length = *seconds;  // in 64 bits: lengths may be as long as an int holds
    if (!track.Preview && song > 0 && ((length <= 35 && song >= 60) || length * 10 < song * 6)) {
        return Failed(Status::SongUnavailable,
                      Errorf("the service served a {}-second clip instead of the {}-second song",
                             static_cast<long long>(length), static_cast<long long>(song)));
    }
    if (!tagged) {
        const std::string directory = std::filesystem::path(path).parent_path().string();
        if (auto room = RoomFor(directory, media::TagsBytes(tags), disk_margin); !room) {
            return Failed(Status::FileTransferException, room.error());
        }
    }
    auto written =
        tagged ? media::DropTrailingTags(path, type) : media::WriteTags(path, type, tags);
    if (!written) return Failed(Status::FileTransferException, written.error());
    if (*written) scribe::Warnf("{}: {}", name, (*written)->Text());
    return std::nullopt;
}

// The lyrics beside the track, as "Artist - Title.lrc": written and handed
// to the disk before the track is put in place, then put in place after
// it (see ReplacementFile::Settle), whole or not at all. A failure to write
// them is said, not held against the track.
std::optional<utils::ReplacementFile> LyricsFile(const std::string& target,
                                                 const std::string& lyrics, mode_t mode) {
    if (lyrics.empty()) return std::nullopt;
    const std::string path = target.substr(0, target.rfind('.')) + ".lrc";
    auto file = utils::ReplacementFile::Create(path, mode);
    Result<> written = file ? file->Write(lyrics) : Result<>(std::unexpected(file.error()));
    if (written) written = file->Settle();
    if (!written) {
        scribe::Warnf("lyrics not saved: {}", written.error().Text());
        return std::nullopt;
    }
    return std::move(*file);
}

// What is left of a track whose file is whole, checked and tagged.
class Placement {
public:
    Placement(utils::ReplacementFile file, std::string target, std::string lyrics, mode_t mode,
              std::unique_ptr<Transfer> transfer)
        : file_(std::move(file)),
          target_(std::move(target)),
          lyrics_(std::move(lyrics)),
          mode_(mode),
          transfer_(std::move(transfer)) {}

    // Where the track's file is put in place (in a concurrent run, off the
    // download's slot): its lyrics first go to the disk, so that the
    // track's sync waits for them too.
    TrackOutcome operator()() {
        std::optional<utils::ReplacementFile> lyrics = LyricsFile(target_, lyrics_, mode_);
        auto committed = file_->CommitLeavingDirectory();
        file_.reset();  // a file that could not be put in place is removed
        if (committed) {
            if (lyrics) {
                if (auto placed = lyrics->CommitSettled(); !placed) {
                    scribe::Warnf("lyrics not saved: {}", placed.error().Text());
                }
            }
            // One sync for the track's new name and its lyrics'.
            committed = utils::ReplacementFile::SyncDirectoryOf(target_);
            if (committed) transfer_->Complete();
        }
        lyrics.reset();  // lyrics without their track go too
        // Whoever hears of the outcome finds the progress ended.
        transfer_.reset();
        if (!committed) return Failed(Status::FileTransferException, committed.error());
        return {};
    }

private:
    std::optional<utils::ReplacementFile> file_;
    std::string target_;
    std::string lyrics_;
    mode_t mode_;
    std::unique_ptr<Transfer> transfer_;
};

// The answer of the track's address, where it is a 200 (we ask for no
// range, so a 206 is a part of it, and a 204 nothing); otherwise the
// attempt's outcome says why.
Attempt AskForTrack(const Options& options, const Track& track, Source& source,
                    const std::string& address) {
    scribe::Debug(address);
    std::vector<kite::RequestOption> request{kite::WithStallLimit(options.stall),
                                             kite::WithoutRetries()};
    if (!track.MediaReferer.empty()) {
        request.push_back(kite::WithHeaders({{"Referer", track.MediaReferer}}));
    }
    Attempt attempt;
    attempt.response = source.Get(address, request);
    kite::Response& response = attempt.response;
    attempt.transient = kite::TransientFailure(response).has_value();
    if (!response.EnsureStatus(200).Err) {
        attempt.transient = false;
        return attempt;
    }
    // An answer that is not the track says whose answer it was.
    attempt.outcome =
        Failed(Status::HTTPRequestException,
               response.R ? Wrap(*response.Err, "{} for the track's address", *response.Err)
                          : *response.Err);
    attempt.address_failed = true;
    return attempt;
}

// Fetches the track into a fresh temporary file; where that is the track,
// the attempt holds what puts it in place. A track is a 200 answer only (we
// ask for no range, so a 206 is a part of it, and a 204 nothing); it may be
// no larger than it announced, or than the cap where it announced nothing,
// and never fills the disk. The body goes from the transport straight into
// the file, its tags at its head.
Attempt FetchOnce(const Options& options, Track& track, Source& source, const std::string& address,
                  const std::string& directory, const std::string& target, const std::string& name,
                  const std::shared_future<media::Tags>& tags, ProgressObserver& progress,
                  mode_t mode, Announcement& announcement) {
    Attempt attempt = AskForTrack(options, track, source, address);
    if (attempt.address_failed) return attempt;
    kite::Response& response = attempt.response;

    // The length it announced bounds the body; without one, the cap does.
    // The disk's margin bounds both.
    const std::int64_t announced = response.R->ContentLength;
    const std::int64_t limit = announced >= 0 ? announced : options.max_track_bytes;
    if (auto room =
            RoomFor(directory, std::max<std::int64_t>(announced, 0), options.disk_margin_bytes);
        !room) {
        attempt.outcome = Failed(Status::FileTransferException, room.error());
        return attempt;
    }

    auto file = utils::ReplacementFile::Create(target, mode);
    if (!file) {
        attempt.outcome = Failed(Status::BuildFileException, file.error());
        return attempt;
    }
    auto transfer = std::make_unique<Transfer>(progress, track, announced);
    // The track's turn to be shown may come at any time from here.
    const auto show = [&](bool wait) {
        if (announcement.Make(wait)) transfer->Show();
    };
    show(false);

    TrackSink sink(
        *file, AudioTypeOf(name), tags, {announced, limit, directory, options.disk_margin_bytes},
        [&transfer](std::int64_t bytes) { transfer->Advance(bytes); }, [&show] { show(false); });
    auto copied = response.R->Body.StreamTo(sink);
    show(true);
    if (copied) {
        if (auto ended = sink.End(*copied); !ended) copied = std::unexpected(ended.error());
    }
    if (!copied) {
        // A transfer that broke after some bytes starts again from nothing,
        // into a new temporary file. One that broke before its first byte
        // gave nothing of the track: another address may, as for a failure
        // before the answer.
        attempt.transient = !sink.Ours();
        attempt.address_failed = !sink.Ours() && sink.Written() == 0;
        attempt.outcome = Failed(Status::FileTransferException, copied.error());
        return attempt;
    }
    if (auto refused = Finish(track, file->TemporaryPath(), name, tags.get(), sink.Tagged(),
                              sink.HeadBytes(), options.disk_margin_bytes)) {
        // Another address of the track may have the whole song.
        attempt.outcome = std::move(*refused);
        attempt.address_failed = true;
        return attempt;
    }
    attempt.place =
        Placement(std::move(*file), target, tags.get().lyrics, mode, std::move(transfer));
    return attempt;
}

// A track's addresses in the order to try them, each with the file name it
// is saved under: a further address of another audio type than the name
// says gets that type's extension, so the file is named for what it holds.
std::vector<std::pair<std::string, std::string>> AddressesOf(const Track& track) {
    std::vector<std::pair<std::string, std::string>> addresses{{track.DownloadURL, track.FileName}};
    for (const std::string& address : track.FallbackURLs) {
        const std::string type = AudioTypeOf(address);
        addresses.emplace_back(address,
                               type.empty() ? track.FileName : WithExtension(track.FileName, type));
    }
    return addresses;
}

// A track's addresses by kite's fallback rule: in list order each time
// (each track has addresses of its own; what is alike is only how they are
// made), the tracks at once (an attempt is a whole transfer).
constexpr kite::Fallback::Rules kAddressRules{.resume_at_last_success = false,
                                              .first_item_alone = false};

// The order the track's addresses are tried in: the one it shares, or, for
// a track alone or with nothing to fall back to, one of its own that knows
// nothing yet.
class AddressOrder {
public:
    AddressOrder(const Track& track, std::size_t count)
        : shared_(count > 1 ? track.AddressOrder.get() : nullptr) {}
    kite::Fallback& operator*() { return shared_ ? *shared_ : own_; }

private:
    kite::Fallback* const shared_;
    kite::Fallback own_{kAddressRules};
};

// The name a track is first saved under, for its "Downloading:" line.
std::string FirstName(const Track& track) {
    const auto addresses = AddressesOf(track);
    AddressOrder order(track, addresses.size());
    return addresses[(*order).Start(addresses.size())].second;
}

// One attempt over the track's addresses, the next one tried when one
// fails before any byte of it is written. When all fail, the failure
// reported is the first that came with an answer, or the first of all; the
// attempt may fare better later when any of them failed for a passing reason.
// The track's name becomes the one it was saved under.
Attempt FetchFromAddresses(const Options& options, Track& track, Source& source,
                           const std::string& directory,
                           const std::shared_future<media::Tags>& tags, ProgressObserver& progress,
                           mode_t mode, Announcement& announcement) {
    const auto addresses = AddressesOf(track);
    AddressOrder order(track, addresses.size());
    std::vector<Attempt> attempts(addresses.size());
    bool transient = false;
    const kite::Fallback::Tried tried = (*order).Try(
        addresses.size(),
        [&](std::size_t i) -> kite::Fallback::Verdict {
            const auto& [address, name] = addresses[i];
            Attempt& attempt = attempts[i];
            attempt =
                FetchOnce(options, track, source, address, directory, JoinClean(directory, name),
                          name, tags, progress, mode, announcement);
            if (!attempt.address_failed) {
                if (attempt.outcome.Status == Status::Successful) track.FileName = name;
                return {.worked = true, .answered = true, .gone = false};
            }
            transient = transient || attempt.transient;
            const bool answered = attempt.response.R.has_value();
            const bool gone = i == 0 && Gone(attempt.response);
            if (answered) attempt.response.R->Body.Close();
            return {.worked = false, .answered = answered, .gone = gone};
        },
        [&](std::size_t i) {
            scribe::Debugf("address {} of {} failed, trying the next: {}", i + 1, addresses.size(),
                           attempts[i].outcome.Cause->Text());
        });
    if (tried.worked) return std::move(attempts[*tried.worked]);
    Attempt reported = std::move(attempts[*tried.reported]);
    reported.transient = transient;
    return reported;
}

// Whether a file that is not empty is at the path: no track is ever written
// empty, so an empty file under its name is not one (a crash or another
// program left it) and is replaced.
bool HoldsATrack(const std::string& path) {
    return utils::ExistsPath(path).first && !utils::IsEmptyFile(path);
}

}  // namespace

std::shared_ptr<kite::Fallback> NewAddressOrder() {
    return std::make_shared<kite::Fallback>(kAddressRules);
}

std::string AlreadySaved(const std::string& download_directory, const Track& track) {
    const std::string path =
        JoinClean(JoinClean(download_directory, track.SavePath), track.FileName);
    // Only a file that is surely there: a path that cannot be examined is
    // for the download to report.
    const auto [exists, failure] = utils::ExistsPath(path);
    if (!exists || failure || utils::IsEmptyFile(path)) return {};
    return JoinClean(track.SavePath, track.FileName);
}

Downloaded Download(const Options& options, Track& track, Source& source,
                    ProgressObserver& progress, mode_t mode, const ShowingTurn& turn) {
    if (!track.SavedAs.empty()) {
        if (HoldsATrack(JoinClean(options.directory, track.SavedAs))) {
            return {{Status::AlreadyDownloaded, {}, track.SavedAs}, {}};
        }
        return {Failed(Status::FileTransferException,
                       Errorf("{} was there when the run began and is gone now: run again to "
                              "download it",
                              track.SavedAs)),
                {}};
    }
    if (!track.Playable || track.DownloadURL.empty()) {
        if (track.UnavailableReason.empty()) return {{Status::SongUnavailable, {}, {}}, {}};
        return {{Status::SongUnavailable, Error(track.UnavailableReason), {}}, {}};
    }

    const std::string directory = JoinClean(options.directory, track.SavePath);
    if (auto built = utils::BuildPathIfNotExist(directory); !built) {
        return {Failed(Status::BuildPathException, built.error()), {}};
    }
    // A file in the directory's place passes the build, but no track can be
    // written beneath it.
    if (!utils::IsDirectory(directory)) {
        return {Failed(Status::BuildPathException, SystemError("mkdir", directory, ENOTDIR)), {}};
    }
    // Any name an address would give counts.
    if (!options.overwrite) {
        for (const auto& [address, name] : AddressesOf(track)) {
            if (HoldsATrack(JoinClean(directory, name))) {
                return {{Status::AlreadyDownloaded, {}, JoinClean(track.SavePath, name)}, {}};
            }
        }
    }

    Announcement announcement(FirstName(track), turn);
    const std::shared_future<media::Tags> tags = TagsOf(options, track, source);
    // A whole attempt over the addresses again, by kite's own rule: the
    // track's body may break off after its answer, where kite's retries of
    // the request cannot help.
    Attempt attempt = kite::Retrying<Attempt>(
        options.retry, options.retries, "the track " + track.FileName,
        [&] {
            Attempt one = FetchFromAddresses(options, track, source, directory, tags, progress,
                                             mode, announcement);
            announcement.Make(true);
            return one;
        },
        [](const Attempt& one) -> std::optional<kite::RetryCause> {
            if (!one.transient) return std::nullopt;
            const kite::Response& answer = one.response;
            return kite::RetryCause{one.outcome.Cause ? one.outcome.Cause->Text() : "",
                                    answer.R ? &answer.R->Header : nullptr};
        },
        utils::ThreadRandom());
    return {std::move(attempt.outcome), std::move(attempt.place)};
}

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
    } else if (!outcome.File.empty()) {
        // Which of the many tracks of a run it was, in a line of its own so
        // that the line before reads as it always did.
        scribe::Default().OutputLines(std::source_location::current(),
                                      {line, "file: " + outcome.File}, level);
    } else {
        scribe::Default().Output(std::source_location::current(), line, level);
    }
}

void DownloadAmongOthers(const Options& options, Track& track, Source& source,
                         ProgressObserver& overall, concurrency::Workers& placers,
                         std::move_only_function<void(TrackOutcome)> ended) {
    auto end = [&track, &overall, ended = std::move(ended)](TrackOutcome outcome) mutable {
        LogOutcome(outcome, track.FileName);
        overall.Settled(track);
        ended(std::move(outcome));
    };
    Downloaded downloaded = Download(options, track, source, overall, kConcurrentMode);
    if (!downloaded.place) return end(std::move(downloaded.outcome));
    // The sync is the disk's work: the slot need not wait for it.
    placers.Run(
        [end = std::move(end), place = std::move(downloaded.place)]() mutable { end(place()); });
}

}  // namespace tunegrab::fetch
