// What the work asks of the person at the terminal (a login's phone number
// and password) and shows them (a QR code to scan, its status). The terminal module answers it;
// tests answer it in-process.
#pragma once

#include <string>
#include <string_view>

namespace tunegrab::provider {

class Terminal {
public:
    virtual ~Terminal() = default;

    // Shows the prompt and reads one line, as typed (line break included).
    virtual std::string ReadLine(std::string_view prompt) = 0;
    // The same without showing what is typed; empty without a terminal.
    virtual std::string ReadSecret(std::string_view prompt) = 0;
    // Whether a person can answer: standard input is a terminal.
    virtual bool Interactive() const = 0;
    // Shows the text as it is (a hint, a status line redrawn after "\r").
    virtual void Show(std::string_view text) = 0;
    // Draws the QR code of the text.
    virtual void ShowQrCode(std::string_view data) = 0;
};

}  // namespace tunegrab::provider
