/*
 * Gives an outcome code its text, from a fixed table, and the group that the report counts it in,
 * from a switch.
 */
#include "ecode/ecode.h"

#include <array>
#include <utility>

namespace tunegrab::ecode {
namespace {

// Fixed at compile time, so any thread may read it.
constexpr std::array<std::pair<Status, std::string_view>, 9> kTexts = {{
    {Status::Successful, "everything is ok"},
    {Status::ParseURLException, "parse url exception"},
    {Status::AlreadyDownloaded, "already downloaded"},
    {Status::SongUnavailable, "song unavailable"},
    {Status::BuildPathException, "build path exception"},
    {Status::HTTPRequestException, "http request exception"},
    {Status::APIResponseException, "api response exception"},
    {Status::BuildFileException, "build file exception"},
    {Status::FileTransferException, "file transfer exception"},
}};

}  // namespace

std::string_view Text(Status code) {
    for (const auto& [known, text] : kTexts) {
        if (known == code) return text;
    }
    // A code without a row in the table yields an empty text rather than an error.
    return {};
}

Tally Sort(Status code) {
    switch (code) {
        case Status::Successful:
            return Tally::Success;
        case Status::AlreadyDownloaded:
        case Status::SongUnavailable:
            return Tally::Ignore;
        // Takes in unknown codes too: one added to the enum counts as a failure until it gets a
        // case of its own.
        default:
            return Tally::Failure;
    }
}

}  // namespace tunegrab::ecode
