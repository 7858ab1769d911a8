// The failure log of a run.
#pragma once

#include <string>
#include <tuple>
#include <type_traits>
#include <vector>

#include "utils/error.h"
#include "utils/json_record.h"

namespace tunegrab::handler {

struct DownloadError {
    std::string Name;    // the track's file name
    std::string URL;     // its download address, possibly empty
    std::string Reason;  // the text of its status code

    friend constexpr auto JsonFields(std::type_identity<DownloadError>) {
        return std::tuple{utils::JsonField("name", &DownloadError::Name),
                          utils::JsonField("url", &DownloadError::URL),
                          utils::JsonField("reason", &DownloadError::Reason)};
    }
};

// Writes the failures, if any, to tunegrab.log in the workspace, one
// indented record and an empty line each, and points to the file. A log that
// cannot be written is given up silently.
void outputLog(const std::string& workspace, const std::vector<DownloadError>& failures);

// Writes each line and a line break to the file of that name in the
// workspace, replacing it whole (mode 0666 under the umask).
Result<> writeToFile(const std::string& workspace, const std::string& name,
                     const std::vector<std::string>& lines);

}  // namespace tunegrab::handler
