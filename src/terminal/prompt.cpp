#include "terminal/prompt.h"

#include <fcntl.h>
#include <termios.h>
#include <unistd.h>

#include <cerrno>

#include "terminal/console.h"
#include "terminal/qr_code.h"
#include "utils/interrupt.h"

namespace tunegrab::terminal {
namespace {

// Reads up to and including the next line feed, byte by byte so that
// nothing meant for a later read is taken; what was read counts also when
// the input ends or fails.
std::string ReadUpToLineFeed(int fd) {
    std::string line;
    char c;
    while (::read(fd, &c, 1) == 1) {
        line += c;
        if (c == '\n') break;
    }
    return line;
}

std::string ReadWithoutEcho(int fd) {
    termios original{};
    if (::tcgetattr(fd, &original) != 0) return {};
    termios silent = original;
    silent.c_lflag &= static_cast<tcflag_t>(~ECHO);
    silent.c_lflag |= ICANON;
    const auto restore = [fd, original] { ::tcsetattr(fd, TCSAFLUSH, &original); };
    const auto on_interrupt = utils::OnInterrupt(restore);
    if (::tcsetattr(fd, TCSAFLUSH, &silent) != 0) return {};
    std::string secret = ReadUpToLineFeed(fd);
    restore();
    return secret;
}

// Prompts go to the terminal itself, so that standard output carries only
// the report ("tunegrab URL > report.txt" still asks); without a terminal,
// to standard error.
void Print(std::string_view text) {
    const int terminal = ::open("/dev/tty", O_WRONLY | O_NOCTTY | O_CLOEXEC);
    const int fd = terminal >= 0 ? terminal : STDERR_FILENO;
    while (!text.empty()) {
        const ssize_t written = ::write(fd, text.data(), text.size());
        if (written < 0 && errno == EINTR) continue;
        if (written <= 0) break;  // nobody to tell: the read says the rest
        text.remove_prefix(static_cast<std::size_t>(written));
    }
    if (terminal >= 0) ::close(terminal);
}

}  // namespace

std::string StandardTerminal::ReadLine(std::string_view prompt) {
    Print(prompt);
    return ReadUpToLineFeed(STDIN_FILENO);
}

std::string StandardTerminal::ReadSecret(std::string_view prompt) {
    Print(prompt);
    std::string secret = ReadWithoutEcho(STDIN_FILENO);
    Print("\n");
    return secret;
}

bool StandardTerminal::Interactive() const { return ::isatty(STDIN_FILENO) == 1; }

void StandardTerminal::Show(std::string_view text) { Print(text); }

void StandardTerminal::ShowQrCode(std::string_view data) {
    const int terminal = ::open("/dev/tty", O_WRONLY | O_NOCTTY | O_CLOEXEC);
    const int columns = Columns(terminal >= 0 ? terminal : STDERR_FILENO);
    if (terminal >= 0) ::close(terminal);
    Print(QrCodeFor(data, columns));
}

}  // namespace tunegrab::terminal
