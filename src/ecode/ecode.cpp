#include "ecode/ecode.h"

#include <array>
#include <utility>

namespace tunegrab::ecode {
namespace {

// Fixed at compile time, so any thread may read it.
constexpr std::array<std::pair<int, std::string_view>, 9> kTexts = {{
    {Successful, "everything is ok"},
    {ParseURLException, "parse url exception"},
    {AlreadyDownloaded, "already downloaded"},
    {SongUnavailable, "song unavailable"},
    {BuildPathException, "build path exception"},
    {HTTPRequestException, "http request exception"},
    {APIResponseException, "api response exception"},
    {BuildFileException, "build file exception"},
    {FileTransferException, "file transfer exception"},
}};

}  // namespace

std::string_view Text(int code) {
    for (const auto& [known, text] : kTexts) {
        if (known == code) return text;
    }
    return {};
}

}  // namespace tunegrab::ecode
