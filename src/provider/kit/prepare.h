// What every service's track preparation shares.
#pragma once

#include <algorithm>
#include <cstddef>
#include <cstdint>
#include <functional>
#include <optional>
#include <string>
#include <string_view>
#include <type_traits>
#include <vector>

#include "fetch/audio_type.h"
#include "provider/kit/outcome.h"
#include "provider/provider.h"
#include "scribe/scribe.h"
#include "utils/error.h"
#include "utils/utf8.h"

namespace tunegrab::provider::kit {

// The directory, relative to the download directory, for the tracks of an
// artist, album or playlist: the sanitised name, or "." when nothing of it
// is left (so it never leads out of the download directory).
std::string SavePathFrom(std::string_view name);

// The track record of a song under the file name (sanitised for the file
// system), playable until its address says otherwise.
Track NamedTrack(Service service, std::string_view file_name);

// Why a track whose address gives only a trial clip is not downloaded.
inline constexpr std::string_view kOnlyAPreview = "only a preview is offered (VIP track)";

// A track whose address gives only a trial clip: never saved as the song;
// where previews are asked for, saved as one, under a name that says so
// ("Artist - Title (preview).mp3"), and not held against the song's
// length; otherwise not playable, for kOnlyAPreview.
void TakeAsPreview(Track& track, bool previews_asked);

// The names (the member `name` of each entry that is there), each trimmed,
// with a blank between two: "A B" for the artists A and B.
template <class List, class Name>
std::string JoinNames(const List& entries, const Name& name) {
    std::string joined;
    bool first = true;
    for (const auto& entry : entries) {
        if (!entry) continue;
        if (!first) joined += ' ';
        joined += utils::TrimWhiteSpace(std::invoke(name, *entry));
        first = false;
    }
    return joined;
}

// The names (the member `name` of each entry that is there), each trimmed,
// empty ones left out: the artists of a track, each on its own.
template <class List, class Name>
std::vector<std::string> NamesOf(const List& entries, const Name& name) {
    std::vector<std::string> names;
    for (const auto& entry : entries) {
        if (!entry) continue;
        std::string trimmed(utils::TrimWhiteSpace(std::invoke(name, *entry)));
        if (!trimmed.empty()) names.push_back(std::move(trimmed));
    }
    return names;
}

// The year of a time in milliseconds since 1970 (UTC), or of a date text
// that opens with it ("2013-08-26"); 0 for none.
int YearOf(std::int64_t milliseconds);
int YearOf(std::string_view date);

// Seconds from "mm:ss" or "hh:mm:ss" (a text of plain seconds too); 0 for
// anything else.
int SecondsOf(std::string_view clock);

// A length a service names (a song's, a file's), within what a recording
// can last: 0 up to 1,000,000 s, about eleven days. Every length from an
// answer goes through one of these before any arithmetic, so that no
// number a service sends (2^62, say) can overflow it.
inline constexpr std::int64_t kLongestSeconds = 1'000'000;
constexpr std::int64_t SaneSeconds(std::int64_t seconds) {
    return std::clamp<std::int64_t>(seconds, 0, kLongestSeconds);
}
constexpr std::int64_t SaneMilliseconds(std::int64_t milliseconds) {
    return std::clamp<std::int64_t>(milliseconds, 0, kLongestSeconds * 1000);
}

// The elements of a list that are there, in order: services' lists may
// hold null entries, which are skipped.
template <class T>
std::vector<T> Present(const std::vector<std::optional<T>>& list) {
    std::vector<T> present;
    for (const auto& element : list) {
        if (element) present.push_back(*element);
    }
    return present;
}

// Whether the track is on disk already under its name (fetch::AlreadySaved,
// in the run's download directory); it is then marked so, and no address
// need be asked for it. Asked below the lossless quality only: there an
// address may give a file of another type, under another name, which the
// run is to fetch beside the one it has; never where files are overwritten.
// The track's save path must be set.
bool SavedBefore(const Context& run, Track& track);

// Runs task(0) ... task(count - 1), each on a thread of its own, at most 16
// at a time and started in order; returns when all have ended.
void ForEachConcurrently(std::size_t count, const std::function<void(std::size_t)>& task);

// The download address that a song's own address request gives: its Do,
// then what `pick` (a member or a callable) takes from its answer.
template <class AddressRequest, class Pick>
Result<std::string> FetchAddress(const Context& run, AddressRequest request, const Pick& pick) {
    if (auto found = request.Do(run); !found) return std::unexpected(found.error());
    return std::invoke(pick, request.Response);
}

// What an address request may give a track: its addresses (at least one)
// in the order to try them, and the audio type they hold where known
// ("flac"), which the file's extension then follows.
struct Addresses {
    std::vector<std::string> urls;
    std::string type;
};

// One track per song, in order, for services that ask for each song's
// address on its own (a song already on disk is asked for none): `track_of` makes the track record,
// `address` gives the download address (or Addresses) or the reason there is none, and `id` names
// the song in the error line. A track without an address stays in the list, not playable; one the
// service does not offer, for a reason it gave, carries the reason and has no error line.
template <class Song, class TrackOfSong, class Address, class Id>
std::vector<Track> PrepareEach(const Context& run, const std::vector<Song>& songs,
                               const std::string& save_path, const TrackOfSong& track_of,
                               const Address& address, const Id& id) {
    std::vector<Track> tracks(songs.size());
    ForEachConcurrently(songs.size(), [&](std::size_t i) {
        const Song& song = songs[i];
        Track track = track_of(song);
        track.SavePath = save_path;
        if (SavedBefore(run, track)) {
            tracks[i] = std::move(track);
            return;
        }
        auto found = address(song);
        track.Playable = found.has_value();
        if (found) {
            if constexpr (std::is_same_v<decltype(found), Outcome<Addresses>>) {
                track.DownloadURL = found->urls.front();
                track.FallbackURLs.assign(found->urls.begin() + 1, found->urls.end());
                if (!found->type.empty())
                    track.FileName = fetch::WithExtension(track.FileName, found->type);
            } else {
                track.DownloadURL = std::move(*found);
            }
        } else if (found.error().kind == Failure::kUnavailable) {
            // Said once, when the track's turn comes: "song unavailable" and
            // the reason.
            track.UnavailableReason = found.error().error.Text();
        } else {
            scribe::Errorf("Get song download url failed: {}: {}", id(song),
                           found.error().error.Text());
        }
        tracks[i] = std::move(track);
    });
    return tracks;
}

}  // namespace tunegrab::provider::kit
