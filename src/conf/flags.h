// The program's three command-line flags.
#pragma once

#include <cstdint>
#include <expected>
#include <string>
#include <vector>

#include "conf/flag_set.h"

namespace tunegrab::conf {

struct Flags {
    bool verbose = false;          // -v
    bool overwrite = false;        // -f
    std::int64_t tasks_count = 1;  // -n, range-checked by Init
};

struct CommandLine {
    Flags flags;
    std::vector<std::string> positional;  // the music address first
};

// Parses the arguments after the program name.
std::expected<CommandLine, FlagFailure> ParseCommandLine(const std::vector<std::string>& arguments);

}  // namespace tunegrab::conf
