// Standard error as log lines and the progress bar share it.
#pragma once

#include <mutex>
#include <string_view>
#include <system_error>

#include "scribe/scribe.h"

namespace tunegrab::terminal {

// Standard error as log lines and the bar use it: a log line first clears a
// bar drawn on the terminal, so that the two never share a line.
class Console final : public scribe::Writer {
public:
    static Console& StandardError();
    Console(int fd, bool terminal, int width) : fd_(fd), terminal_(terminal), width_(width) {}

    std::error_code Write(std::string_view line) override;

    bool IsTerminal() const { return terminal_; }
    // Columns of the terminal as it is now (a window can be resized mid-run);
    // the width given at construction when they cannot be told.
    int Width() const;

    // Draws the bar in place of the one drawn before.
    void DrawBar(std::string_view frame);
    // Draws the bar a last time and ends its line.
    void EndBar(std::string_view frame);
    // Takes away a bar drawn in place, leaving the line empty.
    void ClearBar();
    // The last line the console shows: a bar drawn in place stays as it is
    // and the line goes below it. Whatever comes after is dropped, so that
    // no redraw lands on the shell's prompt.
    void Close(std::string_view line);

private:
    std::error_code WriteAll(std::string_view bytes);

    const int fd_;
    const bool terminal_;
    const int width_;
    std::mutex mu_;
    bool bar_shown_ = false;
    bool closed_ = false;
};

// The columns of the terminal on the descriptor, 80 where it is none.
int Columns(int fd);

}  // namespace tunegrab::terminal
