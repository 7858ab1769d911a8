// The failure log of a run.
#pragma once

#include <streambuf>
#include <string>
#include <tuple>
#include <type_traits>
#include <vector>

#include "provider/provider.h"
#include "utils/error.h"
#include "utils/json_record.h"

namespace tunegrab::handler {

struct DownloadError {
    std::string Name;    // the track's file name
    std::string URL;     // its download address, possibly empty
    std::string Reason;  // the text of its status code
    std::string Cause;   // the failure behind it, where known
    // What a later run needs to download the track again.
    std::string Service;    // the service's name ("kuwo")
    std::string Directory;  // the track's directory in the download directory

    friend constexpr auto JsonFields(std::type_identity<DownloadError>) {
        return std::tuple{utils::JsonField("name", &DownloadError::Name),
                          utils::JsonField("url", &DownloadError::URL),
                          utils::JsonField("reason", &DownloadError::Reason),
                          utils::JsonField("cause", &DownloadError::Cause),
                          utils::JsonField("service", &DownloadError::Service),
                          utils::JsonField("directory", &DownloadError::Directory)};
    }
};

// What becomes of a log already there when a run has no failure.
enum class EarlierLog { Keep, Remove };

// Writes the failures, if any, to tunegrab.log in the workspace, one
// indented record and an empty line each, and points to the file. A log that
// cannot be written is given up silently.
void OutputLog(const std::string& workspace, const std::vector<DownloadError>& failures,
               EarlierLog earlier = EarlierLog::Keep);

// The tracks that tunegrab.log in the workspace lists, to download again. A
// record that lacks what a download needs, or whose name or directory would
// lead out of the download directory, is left out with a warning.
Result<std::vector<provider::Track>> FailedTracks(const std::string& workspace);
// The same from the log's content, read as it streams: a log of any length
// is never held whole, and no record may take more than a megabyte.
Result<std::vector<provider::Track>> FailedTracksIn(std::streambuf& log);

// Writes each line and a line break to the file of that name in the
// workspace, replacing it whole (mode 0666 under the umask).
Result<> WriteToFile(const std::string& workspace, const std::string& name,
                     const std::vector<std::string>& lines);

}  // namespace tunegrab::handler
