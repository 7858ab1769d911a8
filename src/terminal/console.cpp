/*
 * Serializes what reaches one descriptor behind a single mutex, sharing two flags: whether a bar
 * stands on the current line, and whether the console is closed. Log lines erase a standing bar,
 * frames overwrite the previous one, and after Close these calls output nothing. WriteAll takes no
 * lock itself, so its callers must hold it.
 */
#include "terminal/console.h"

#include <sys/ioctl.h>
#include <unistd.h>

#include <cerrno>
#include <string>

namespace tunegrab::terminal {
namespace {

int TerminalWidth(int fd, int otherwise) {
    winsize size{};
    if (::ioctl(fd, TIOCGWINSZ, &size) == 0 && size.ws_col > 0) return size.ws_col;
    return otherwise;
}

}  // namespace

Console& Console::StandardError() {
    // Never deleted, so threads still logging while the process exits find it alive.
    static Console* console =
        new Console(STDERR_FILENO, ::isatty(STDERR_FILENO) == 1, TerminalWidth(STDERR_FILENO, 100));
    return *console;
}

int Console::Width() const { return terminal_ ? TerminalWidth(fd_, width_) : width_; }

std::error_code Console::WriteAll(std::string_view bytes) {
    while (!bytes.empty()) {
        const ssize_t written = ::write(fd_, bytes.data(), bytes.size());
        if (written < 0 && errno == EINTR) continue;
        if (written < 0) return {errno, std::generic_category()};
        // A write may accept only part of the bytes; the next round sends the rest.
        bytes.remove_prefix(static_cast<size_t>(written));
    }
    return {};
}

std::error_code Console::Write(std::string_view line) {
    std::lock_guard lock(mu_);
    if (closed_) return {};
    if (!bar_shown_) return WriteAll(line);
    bar_shown_ = false;
    // Clears the bar's line first; the bar is drawn again at its next turn.
    return WriteAll("\r\x1b[2K" + std::string(line));
}

void Console::DrawBar(std::string_view frame) {
    std::lock_guard lock(mu_);
    if (closed_) return;
    // Erasing after the frame removes what a longer earlier frame left behind.
    WriteAll("\r" + std::string(frame) + "\x1b[K");
    bar_shown_ = true;
}

void Console::EndBar(std::string_view frame) {
    std::lock_guard lock(mu_);
    if (closed_) return;
    // Off a terminal the frame is written without control codes.
    WriteAll((terminal_ ? "\r" : "") + std::string(frame) + (terminal_ ? "\x1b[K\n" : "\n"));
    bar_shown_ = false;
}

void Console::ClearBar() {
    std::lock_guard lock(mu_);
    if (closed_) return;
    if (bar_shown_) WriteAll("\r\x1b[2K");
    bar_shown_ = false;
}

void Console::Close(std::string_view line) {
    std::lock_guard lock(mu_);
    if (closed_) return;
    WriteAll((bar_shown_ ? "\n" : "") + std::string(line));
    bar_shown_ = false;
    closed_ = true;
}

int Columns(int fd) { return ::isatty(fd) == 1 ? TerminalWidth(fd, 80) : 80; }

}  // namespace tunegrab::terminal
