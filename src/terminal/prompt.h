// Questions to the person at the terminal: a line as typed, or a secret
// read without echo.
#pragma once

#include <string>
#include <string_view>

#include "provider/terminal.h"

namespace tunegrab::terminal {

// Prompts on the terminal (standard error without one), answers from
// standard input.
class StandardTerminal final : public provider::Terminal {
public:
    std::string ReadLine(std::string_view prompt) override;
    // Turns echo off while the line is typed (and back on, also when the
    // run is interrupted meanwhile), then ends the prompt's line. Without a
    // terminal nothing is read.
    std::string ReadSecret(std::string_view prompt) override;
    bool Interactive() const override;
    void Show(std::string_view text) override;
    // The code, or where it cannot be made the reason, for the address that
    // is shown next to it.
    void ShowQrCode(std::string_view data) override;
};

}  // namespace tunegrab::terminal
