// What a track's download asks of the service the track is from: its
// bytes, its cover and its lyrics, each asked as that service asks. The
// services answer it; the download knows none of them.
#pragma once

#include <string>
#include <string_view>
#include <vector>

#include "fetch/covers.h"
#include "kite/request.h"
#include "kite/response.h"

namespace tunegrab::fetch {

// Used from the download's thread and from the one that fetches the cover
// and lyrics while the track comes, at the same time.
class Source {
public:
    virtual ~Source() = default;

    // The service's stored name, written into the file's tags.
    virtual std::string_view Service() const = 0;
    // The answer of a GET of the address, with the service's headers and
    // the options.
    virtual kite::Response Get(const std::string& address,
                               const std::vector<kite::RequestOption>& options) = 0;
    // The image at the address, fetched once in the run.
    virtual Cover CoverAt(const std::string& address) = 0;
    // Whether the service has a lyric call for the song.
    virtual bool HasLyrics() const = 0;
    // The song's lyrics (LRC text); empty when it has none.
    virtual std::string Lyrics() = 0;
};

}  // namespace tunegrab::fetch
