// A track to download as the services prepare it, and how its download
// ends.
#pragma once

#include <cstddef>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "ecode/ecode.h"
#include "kite/fallback.h"
#include "utils/error.h"

namespace tunegrab::fetch {

// The longest lyric a track takes, as text (far beyond any song's), and the
// largest answer of a lyric call, which carries it as base64 in JSON.
inline constexpr std::size_t kMostLyricBytes = 1 << 20;
inline constexpr std::size_t kMostLyricAnswerBytes = 3 << 20;

// How one track's download ended, and why where it did not succeed.
struct TrackOutcome {
    ecode::Status Status = ecode::Status::Successful;
    std::optional<Error> Cause;  // the failure behind the status, where known
    // The file the outcome is about, relative to the download directory:
    // the one already there, for a track that was.
    std::string File;
};

// What a music library shows of a track, as far as the service's answers
// tell; written into the file as its tags.
struct TrackInfo {
    std::string Title;
    std::vector<std::string> Artists;  // each on its own
    std::string Album;
    std::string AlbumArtist;
    int Track = 0;  // 0: not known
    int Disc = 0;
    int Year = 0;
    std::string SongId;    // the service's own id of the song
    int Seconds = 0;       // the song's length as the catalogue gives it; 0: not known
    std::string CoverURL;  // the album's image
};

// One track to download.
struct Track {
    std::string FileName;  // sanitised, with its extension
    // The track's directory, relative to the download directory ("." for a
    // single song).
    std::string SavePath;
    bool Playable = false;
    // Why the track cannot be had, where the service says (it is then not
    // playable); empty otherwise.
    std::string UnavailableReason;
    std::string DownloadURL;  // empty when none was obtained
    // Further addresses of the same file, tried in order when the one before
    // fails before any byte of it is written.
    std::vector<std::string> FallbackURLs;
    // Shared by the tracks of one preparation whose first addresses are
    // made alike (may be null; see NewAddressOrder): what their downloads
    // learnt of them.
    std::shared_ptr<kite::Fallback> AddressOrder;
    // The Referer the media host asks for, where it is not the service's.
    std::string MediaReferer;
    TrackInfo Info;
    // A preview clip saved as such (it is not held against the song's length).
    bool Preview = false;
    // The file, relative to the download directory, that was on disk under
    // the track's name before its addresses were asked (see AlreadySaved):
    // none were, and none is needed.
    std::string SavedAs;
};

// The order of addresses for tracks whose first addresses are made alike:
// once a track's first address is gone (no answer at all, or 403, 404,
// 410), the others start with their next one.
std::shared_ptr<kite::Fallback> NewAddressOrder();

}  // namespace tunegrab::fetch
