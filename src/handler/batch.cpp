/*
 * Turns a batch file or standard input into a list of addresses, reading the whole text under a
 * size cap before splitting it.
 */
#include "handler/batch.h"

#include <fcntl.h>
#include <unistd.h>

#include <cerrno>

#include "utils/file.h"

namespace tunegrab::handler {
namespace {

// Far beyond a list of addresses anyone would keep.
constexpr std::size_t kMaxBatchBytes = 16 << 20;

// The line feed is absent because lines are already split at it.
bool IsBlank(char c) { return c == ' ' || c == '\t' || c == '\r' || c == '\f' || c == '\v'; }

}  // namespace

std::vector<std::string> BatchAddresses(std::string_view text) {
    std::vector<std::string> addresses;
    while (!text.empty()) {
        const std::size_t end = text.find('\n');
        std::string_view line = text.substr(0, end);
        // A last line without a line feed gives npos: substr took the rest, and the text is
        // emptied here to end the loop. "a\r\n\n#b\nc" yields "a" and "c".
        text.remove_prefix(end == std::string_view::npos ? text.size() : end + 1);
        while (!line.empty() && IsBlank(line.front())) line.remove_prefix(1);
        while (!line.empty() && IsBlank(line.back())) line.remove_suffix(1);
        // Tested after trimming and on the first character only, so a "#" inside an address stays
        // part of it.
        if (line.empty() || line.front() == '#') continue;
        addresses.emplace_back(line);
    }
    return addresses;
}

Result<std::vector<std::string>> ReadBatchFile(const std::string& path) {
    const bool standard_input = path == "-";
    const std::string name = standard_input ? "standard input" : path;
    const int fd = standard_input ? STDIN_FILENO : ::open(path.c_str(), O_RDONLY | O_CLOEXEC);
    if (fd < 0) return std::unexpected(SystemError("open", name, errno));
    // Closes an opened file on either return below, but leaves standard input open for the
    // process.
    struct Closer {
        int fd;
        bool owned;
        ~Closer() {
            if (owned) ::close(fd);
        }
    } closer{fd, !standard_input};

    auto text = utils::ReadAll(fd, name, kMaxBatchBytes);
    if (!text) return std::unexpected(text.error());
    return BatchAddresses(*text);
}

}  // namespace tunegrab::handler
