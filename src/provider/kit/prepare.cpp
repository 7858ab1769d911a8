#include "provider/kit/prepare.h"

#include <algorithm>
#include <array>
#include <cctype>
#include <charconv>
#include <ctime>

#include "concurrency/limiter.h"
#include "concurrency/tasks.h"
#include "fetch/download.h"
#include "provider/context.h"
#include "scribe/scribe.h"
#include "utils/ascii.h"
#include "utils/path.h"

namespace tunegrab::provider::kit {

namespace {

// The name made safe, and short enough for the file system: a song or
// album name of more bytes than a directory entry takes would fail every
// track with "File name too long".
std::string FittingName(std::string_view name, utils::Cut cut_at) {
    std::string clean = utils::TrimInvalidFilePathChars(name);
    std::string fitting = utils::FitName(clean, cut_at);
    if (fitting.size() < clean.size()) {
        scribe::Debugf("the name \"{}\" is longer than the file system takes: saved as \"{}\"",
                       clean, fitting);
    }
    return fitting;
}

}  // namespace

Track NamedTrack(Service service, std::string_view file_name) {
    Track track;
    track.FileName = FittingName(file_name, utils::Cut::kBeforeExtension);
    track.Playable = true;
    track.Provider = service;
    return track;
}

bool SavedBefore(const Context& run, Track& track) {
    // With overwriting on, or at lossless quality and above, the disk is not consulted and SavedAs
    // stays as it was.
    if (run.config.DownloadOverwrite || run.config.Quality >= conf::Quality::kLossless) {
        return false;
    }
    track.SavedAs = fetch::AlreadySaved(run.config.DownloadDir, track);
    return !track.SavedAs.empty();
}

void TakeAsPreview(Track& track, bool previews_asked) {
    track.Playable = previews_asked;
    if (!previews_asked) {
        track.UnavailableReason = std::string(kOnlyAPreview);
        return;
    }
    constexpr std::string_view kMark = " (preview)";
    const std::size_t dot = track.FileName.rfind('.');
    const std::string extension = dot == std::string::npos ? "" : track.FileName.substr(dot);
    // The stem gives way, so that the mark stays in a name that fits.
    track.FileName = utils::FitName(track.FileName.substr(0, dot), utils::Cut::kAtEnd,
                                    utils::kLongestFileName - kMark.size() - extension.size()) +
                     std::string(kMark) + extension;
    track.Preview = true;
}

int YearOf(std::int64_t milliseconds) {
    if (milliseconds <= 0) return 0;
    const std::time_t seconds = static_cast<std::time_t>(milliseconds / 1000);
    std::tm utc{};
    if (::gmtime_r(&seconds, &utc) == nullptr) return 0;
    return utc.tm_year + 1900;
}

int YearOf(std::string_view date) {
    int year = 0;
    const auto [end, failure] = std::from_chars(date.data(), date.data() + date.size(), year);
    // Parsing stops at the first non-digit, so "2019-05-01" gives 2019, while "20190501" is read
    // as eight digits and gives 0.
    const bool four_digits = failure == std::errc() && end - date.data() == 4;
    return four_digits && year > 0 ? year : 0;
}

int SecondsOf(std::string_view clock) {
    int total = 0;
    bool any = false;
    while (!clock.empty()) {
        int part = 0;
        const auto [end, failure] =
            std::from_chars(clock.data(), clock.data() + clock.size(), part);
        if (failure != std::errc() || part < 0 || part > 100'000) return 0;
        // Each further part multiplies the total by 60: "1:02:03" goes 1, 62, 3723. The limits on
        // part and total keep this step within int.
        total = total * 60 + part;
        if (total > 10'000'000) return 0;  // no song is months long
        any = true;
        clock.remove_prefix(static_cast<std::size_t>(end - clock.data()));
        if (clock.empty()) break;
        if (clock.front() != ':') return 0;
        clock.remove_prefix(1);
        if (clock.empty()) return 0;
    }
    return any ? total : 0;
}

std::string SavePathFrom(std::string_view name) {
    std::string clean = FittingName(name, utils::Cut::kAtEnd);
    return clean.empty() ? "." : clean;
}

void ForEachConcurrently(std::size_t count, const std::function<void(std::size_t)>& task) {
    constexpr int kTasks = 16;
    concurrency::TaskLimiter limiter(kTasks);
    concurrency::StartInOrder(count, limiter, kTasks, task);
}

}  // namespace tunegrab::provider::kit
