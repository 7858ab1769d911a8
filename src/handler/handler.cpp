#include "handler/handler.h"

#include <cstdio>
#include <filesystem>
#include <map>
#include <optional>

#include "scribe/scribe.h"
#include "utils/file.h"
#include "utils/path.h"

namespace tunegrab::handler {
namespace {

// The text in double quotes, with backslash escapes for quotes, backslashes
// and characters that do not print.
std::string Quoted(std::string_view text) {
    std::string out = "\"";
    for (const char c : text) {
        if (c == '"' || c == '\\') {
            out += '\\';
            out += c;
        } else if (static_cast<unsigned char>(c) < 0x20 || c == 0x7F) {
            out += fmt::format("\\x{:02x}", static_cast<unsigned char>(c));
        } else {
            out += c;
        }
    }
    return out + "\"";
}

}  // namespace

constexpr std::string_view kLogName = "tunegrab.log";
// Far beyond any record a run writes: a name, a directory, an address and
// an error.
constexpr std::size_t kMostRecordBytes = 1 << 20;

// Why the record cannot be downloaded again; none when it can.
std::optional<std::string> Unusable(const DownloadError& record) {
    if (record.URL.empty()) return "it has no download address";
    if (!provider::ServiceNamed(record.Service)) return "it names no known service";
    // The log is a file anyone may have edited: the track must land where a
    // run would have put it, under the download directory.
    if (record.Name.empty() || utils::TrimInvalidFilePathChars(record.Name) != record.Name) {
        return "its name is no plain file name";
    }
    const std::filesystem::path directory(record.Directory);
    if (record.Directory.empty() || directory.is_absolute()) return "its directory is not relative";
    for (const auto& part : directory) {
        if (part == "..") return "its directory leads out of the download directory";
    }
    return std::nullopt;
}

// Decodes one value of the log into the record; why it cannot be downloaded
// again, where it cannot.
std::optional<std::string> RecordIn(const nlohmann::json& value, DownloadError& record) {
    if (auto decoded = utils::DecodeJsonValue(value, record); !decoded) {
        return decoded.error().Text();
    }
    if (!value.is_object()) return "it is no record";
    return Unusable(record);
}

void OutputLog(const std::string& workspace, const std::vector<DownloadError>& failures,
               EarlierLog earlier) {
    const std::string name(kLogName);
    if (failures.empty()) {
        if (earlier == EarlierLog::Remove) {
            std::error_code unused;  // no log there is as good
            std::filesystem::remove(std::filesystem::path(workspace) / name, unused);
        }
        return;
    }
    std::vector<std::string> lines;
    for (const DownloadError& failure : failures) {
        auto json = utils::EncodeJson(failure);
        if (json) lines.push_back(utils::WriteJsonUnescaped(*json, 4) + "\n");
    }
    if (!WriteToFile(workspace, name, lines)) return;
    std::printf("\nSee more info in %s\n", Quoted(name).c_str());
    std::fflush(stdout);
}

Result<> WriteToFile(const std::string& workspace, const std::string& name,
                     const std::vector<std::string>& lines) {
    const std::string path = (std::filesystem::path(workspace) / name).string();
    // Written beside and renamed into place: a link in its place is replaced,
    // never followed, and a write that fails leaves the earlier file whole.
    auto file = utils::ReplacementFile::Create(path, 0666);
    if (!file) return std::unexpected(file.error());
    for (const std::string& line : lines) {
        if (auto written = file->Write(line + "\n"); !written) return written;
    }
    return file->Commit();
}

Result<std::vector<provider::Track>> FailedTracks(const std::string& workspace) {
    const std::string path = (std::filesystem::path(workspace) / kLogName).string();
    auto file = utils::FileReadBuffer::Open(path);
    if (!file) return std::unexpected(file.error());
    auto tracks = FailedTracksIn(**file);
    // A read that failed ends the text early; that, not what the cut text
    // looks like, is the cause.
    if (const auto& failure = (*file)->Failure()) return std::unexpected(*failure);
    if (!tracks) return std::unexpected(Wrap(tracks.error(), "read {}: {}", path, tracks.error()));
    return tracks;
}

Result<std::vector<provider::Track>> FailedTracksIn(std::streambuf& log) {
    // Far beyond the failures of any run: a log that lists more is not one
    // this program wrote.
    constexpr std::size_t kMostRecords = 100'000;
    std::vector<provider::Track> tracks;
    // Records left out, by why: one line for each kind, however many.
    struct LeftOut {
        std::size_t count = 0;
        std::size_t first = 0;
        std::string first_name;
    };
    std::map<std::string, LeftOut> left_out;
    std::size_t at = 0;
    utils::JsonBounds bounds;
    bounds.bytes = kMostRecordBytes;
    auto read = utils::ForEachJsonValue(
        log,
        [&](nlohmann::json& value) {
            if (at == kMostRecords) {
                scribe::Warnf("{}: more than {} records; the rest are left out", kLogName,
                              kMostRecords);
                return false;
            }
            ++at;
            DownloadError record;
            if (auto unusable = RecordIn(value, record)) {
                LeftOut& kind = left_out[*unusable];
                if (kind.count++ == 0) {
                    kind.first = at;
                    kind.first_name = record.Name;
                }
                return true;
            }
            provider::Track track;
            track.FileName = record.Name;
            track.SavePath = record.Directory;
            track.Playable = true;
            track.DownloadURL = record.URL;
            track.Provider = *provider::ServiceNamed(record.Service);
            tracks.push_back(std::move(track));
            return true;
        },
        bounds);
    for (const auto& [why, kind] : left_out) {
        if (kind.count == 1) {
            scribe::Warnf("{}: record {} ({}) is left out: {}", kLogName, kind.first,
                          kind.first_name, why);
        } else {
            scribe::Warnf("{}: {} records, the first record {} ({}), are left out: {}", kLogName,
                          kind.count, kind.first, kind.first_name, why);
        }
    }
    if (!read) return std::unexpected(read.error());
    return tracks;
}

}  // namespace tunegrab::handler
