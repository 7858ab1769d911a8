// What the work asks of the person at the terminal (a login's phone number
// and password). The terminal module answers it; tests answer it in-process.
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
};

}  // namespace tunegrab::provider
