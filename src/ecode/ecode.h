// The outcome codes of one track download and their texts.
#pragma once

#include <string_view>

namespace tunegrab::ecode {

inline constexpr int Successful = -1;
inline constexpr int ParseURLException = 101;  // kept for the table; nothing produces it
inline constexpr int AlreadyDownloaded = 102;
inline constexpr int SongUnavailable = 103;
inline constexpr int BuildPathException = 104;
inline constexpr int HTTPRequestException = 105;
inline constexpr int APIResponseException = 106;  // kept for the table; nothing produces it
inline constexpr int BuildFileException = 107;
inline constexpr int FileTransferException = 108;

// The code's text; empty for a code outside the table.
std::string_view Text(int code);

}  // namespace tunegrab::ecode
