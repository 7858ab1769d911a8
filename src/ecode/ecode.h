// The outcome codes of one track download, their texts, and how a run
// counts them.
#pragma once

#include <string_view>

namespace tunegrab::ecode {

enum class Status {
    Successful = -1,
    ParseURLException = 101,  // kept for the table; nothing produces it
    AlreadyDownloaded = 102,
    SongUnavailable = 103,
    BuildPathException = 104,
    HTTPRequestException = 105,
    APIResponseException = 106,  // kept for the table; nothing produces it
    BuildFileException = 107,
    FileTransferException = 108,
};

// The code's text; empty for a code outside the table.
std::string_view Text(Status code);

// How the report counts a track: a success, one left alone (already on disk,
// or not offered by the service), or a failure that goes to the log.
enum class Tally { Success, Ignore, Failure };
Tally Sort(Status code);

}  // namespace tunegrab::ecode
