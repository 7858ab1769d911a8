// The program's command-line flags.
#pragma once

#include <array>
#include <cstdint>
#include <expected>
#include <string>
#include <string_view>
#include <vector>

#include "conf/flag_set.h"

namespace tunegrab::conf {

struct Flags {
    bool verbose = false;             // -v
    bool overwrite = false;           // -f
    std::int64_t tasks_count = 1;     // -n, range-checked by Init
    std::int64_t retries = 3;         // -retries: further attempts after a transient failure
    std::string output_dir{};         // -o: where downloads/ goes; empty: the workspace
    bool retry_failed = false;        // -retry-failed: redo the tracks of tunegrab.log
    bool version = false;             // -version
    bool preview = false;             // -preview: save trial clips too, named as such
    bool lyrics = true;               // -lyrics: fetch lyrics where the service has them
    std::string quality{"standard"};  // -quality, checked by Init
    std::string login{};              // -login: phone or qr (empty: not given), checked here
    std::string cookies_file{};       // -cookies: a cookies.txt with sessions to import
    bool sessions = false;            // -sessions: list the stored sessions and exit
    bool check = false;               // -check [SERVICE]: which routes answer now
    std::string batch_file{};         // -a, -batch-file: addresses one per line, "-" standard input
};

struct CommandLine {
    Flags flags;
    std::vector<std::string> positional;  // the music addresses, in order
    // For each of them, the boolean flag right before it that was given
    // without a value (see Operands), else empty.
    std::vector<std::string> after_boolean;
};

// Parses the arguments after the program name; the epilogue closes the usage
// listing. -quality and -login take their words in any letter case and come
// out in lower case; a word they do not take rejects the command line.
std::expected<CommandLine, FlagFailure> ParseCommandLine(const std::vector<std::string>& arguments,
                                                         std::string epilogue = "");

}  // namespace tunegrab::conf
