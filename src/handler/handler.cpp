#include "handler/handler.h"

#include <cstdio>
#include <filesystem>

#include "utils/file.h"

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

void outputLog(const std::string& workspace, const std::vector<DownloadError>& failures) {
    if (failures.empty()) return;
    std::vector<std::string> lines;
    for (const DownloadError& failure : failures) {
        auto json = utils::EncodeJson(failure);
        if (json) lines.push_back(utils::WriteJsonUnescaped(*json, 4) + "\n");
    }
    const std::string name = "tunegrab.log";
    if (!writeToFile(workspace, name, lines)) return;
    std::printf("\nSee more info in %s\n", Quoted(name).c_str());
    std::fflush(stdout);
}

Result<> writeToFile(const std::string& workspace, const std::string& name,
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

}  // namespace tunegrab::handler
