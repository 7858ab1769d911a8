// Runs the built program as a user would, and collects what it did.
#pragma once

#include <chrono>
#include <cstdint>
#include <filesystem>
#include <map>
#include <optional>
#include <string>
#include <vector>

namespace tunegrab::testing {

struct ProgramRun {
    std::vector<std::string> arguments;
    std::filesystem::path working_directory;
    // Set in the child's environment on top of the test's own (where retries
    // wait 1 ms unless TUNEGRAB_RETRY_BASE_MS says otherwise); an empty value
    // removes the variable.
    std::map<std::string, std::string> environment;
    std::string standard_input;
    std::chrono::seconds time_limit{60};
    // Sent to the program once this long after its start, when set.
    std::optional<std::chrono::milliseconds> signal_after;
    int signal = 0;
    // The largest file the program may write, as when the disk fills up
    // (RLIMIT_FSIZE, with SIGXFSZ ignored so that the write fails instead).
    std::optional<std::uint64_t> file_size_limit;
    // Runs the program as the unprivileged user "nobody" when the tests run
    // as root, so that permission bits hold for it as they do for users.
    bool unprivileged = false;
    // Standard output and error lead to pipes that nobody reads any more, as
    // when "| head" has exited.
    bool output_closed = false;
    // The most threads the program's user may have at once (RLIMIT_NPROC),
    // as under a low "ulimit -u". When the tests run as root, the program
    // then runs as LimitedIdentity(), a user nothing else runs as, so that
    // only its own threads count (root has no such limit).
    std::optional<unsigned> thread_limit;
};

// The user and group that an unprivileged run has (the test's own unless it
// runs as root).
struct RunIdentity {
    unsigned user;
    unsigned group;
};
RunIdentity UnprivilegedIdentity();
// The user and group of a run with a thread limit.
RunIdentity LimitedIdentity();

// Why an unprivileged run cannot work in the workspace: a directory above
// it that the user may not enter (root's home, what mktemp -d makes), or
// nothing. The program itself is copied to where that user may run it.
std::optional<std::string> WhyNoUnprivilegedRun(const std::filesystem::path& workspace);

struct ProgramResult {
    int exit_status = -1;  // -1 when it did not exit normally
    int signal = 0;        // the signal that ended it, if one did
    std::string standard_output;
    std::string standard_error;
    bool timed_out = false;

    // Standard error split into lines, without the newlines.
    std::vector<std::string> ErrorLines() const;
};

ProgramResult RunProgram(const std::filesystem::path& program, const ProgramRun& run);

// The report line that a run with these counts prints on standard output.
std::string DownloadReport(int total, int success, int failure, int ignore);
// What follows the report when tracks went to tunegrab.log.
inline const std::string kSeeTheLog = "\nSee more info in \"tunegrab.log\"\n";

// One step of a terminal dialogue: once the output holds `prompt`, type
// `reply`.
struct TerminalStep {
    std::string prompt;
    std::string reply;
};

// Whether a pseudo-terminal can be opened here (a container without
// /dev/pts has none); tests that need one skip without it.
bool PseudoTerminalAvailable();

// Runs the program on a pseudo-terminal (standard input, output and error
// all on it) and answers its prompts in order. Everything the terminal
// showed, echoed input included, ends up in standard_output.
ProgramResult RunInTerminal(const std::filesystem::path& program, const ProgramRun& run,
                            const std::vector<TerminalStep>& dialogue);

}  // namespace tunegrab::testing
