#include "support/run_program.h"

#include <fcntl.h>
#include <grp.h>
#include <gtest/gtest.h>
#include <poll.h>
#include <pty.h>
#include <signal.h>
#include <sys/resource.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <cstdint>
#include <cstdlib>
#include <map>
#include <mutex>
#include <sstream>
#include <stdexcept>
#include <thread>

extern char** environ;

namespace tunegrab::testing {
namespace {

// Owns both ends of a pipe; -1 marks an end as closed, so closing twice does no harm. It must not
// be copied, since both copies would close the same descriptors. O_CLOEXEC keeps the original ends
// out of the started program, which would otherwise hold the write end of its own input and never
// see it end.
struct Pipe {
    int read = -1;
    int write = -1;
    Pipe() {
        int ends[2];
        if (::pipe2(ends, O_CLOEXEC) != 0) throw std::runtime_error("pipe failed");
        read = ends[0];
        write = ends[1];
    }
    ~Pipe() {
        CloseRead();
        CloseWrite();
    }
    void CloseRead() {
        if (read >= 0) ::close(read);
        read = -1;
    }
    void CloseWrite() {
        if (write >= 0) ::close(write);
        write = -1;
    }
};

// A copy of the file that any user may read and run, for as long as the
// test process lives: the build tree may lie where only root may enter
// (root's home, or a directory that mktemp -d made), and so may the
// sanitizer's suppressions that the child is told to read.
std::filesystem::path CopyForEveryone(const std::filesystem::path& file) {
    struct Copy {
        std::filesystem::path directory;
        std::filesystem::path file;
        ~Copy() {
            std::error_code ignored;
            if (!directory.empty()) std::filesystem::remove_all(directory, ignored);
        }
    };
    static std::mutex mu;
    static std::map<std::filesystem::path, Copy> copies;
    std::lock_guard lock(mu);
    Copy& copy = copies[file];
    if (copy.file.empty()) {
        // /tmp itself, not TMPDIR, which may be private too.
        char pattern[] = "/tmp/tunegrab-program-XXXXXX";
        if (::mkdtemp(pattern) == nullptr) throw std::runtime_error("mkdtemp failed");
        copy.directory = pattern;
        std::filesystem::permissions(copy.directory, std::filesystem::perms(0755));
        copy.file = copy.directory / file.filename();
        std::filesystem::copy_file(file, copy.file);
        std::filesystem::permissions(copy.file, std::filesystem::perms(0755));
    }
    return copy.file;
}

bool RunsAsAnotherUser(const ProgramRun& run) {
    return (run.unprivileged || run.thread_limit) && ::geteuid() == 0;
}

// The sanitizer's options for a child that runs as another user: its
// suppressions file, named by a path that user may not reach, as a copy
// it may read.
std::string ReadableSanitizerOptions(std::string options) {
    constexpr std::string_view kKey = "suppressions=";
    const std::size_t at = options.find(kKey);
    if (at == std::string::npos) return options;
    const std::size_t from = at + kKey.size();
    const std::size_t end = std::min(options.find(' ', from), options.size());
    const std::filesystem::path file = options.substr(from, end - from);
    if (!std::filesystem::exists(file)) return options;
    return options.replace(from, end - from, CopyForEveryone(file).string());
}

std::vector<std::string> ChildEnvironment(const ProgramRun& run) {
    // Retries of failing fake answers wait a millisecond, not seconds, unless
    // a test asks for more.
    std::map<std::string, std::string> variables = {{"TUNEGRAB_RETRY_BASE_MS", "1"}};
    for (char** entry = environ; *entry != nullptr; ++entry) {
        std::string text = *entry;
        const auto equals = text.find('=');
        if (equals != std::string::npos)
            variables[text.substr(0, equals)] = text.substr(equals + 1);
    }
    if (run.signal_after) {
        // An interrupted run ends at once, its threads wherever they are: one
        // that just finished its work and waits to be joined is no leak.
        // Data races are still reported.
        std::string& options = variables["TSAN_OPTIONS"];
        options += options.empty() ? "report_thread_leaks=0" : " report_thread_leaks=0";
    }
    for (const auto& [name, value] : run.environment) {
        if (value.empty()) {
            variables.erase(name);
        } else {
            variables[name] = value;
        }
    }
    if (RunsAsAnotherUser(run) && variables.contains("TSAN_OPTIONS")) {
        variables["TSAN_OPTIONS"] = ReadableSanitizerOptions(variables["TSAN_OPTIONS"]);
    }
    std::vector<std::string> flat;
    for (const auto& [name, value] : variables) flat.push_back(name + "=" + value);
    return flat;
}

// argv and envp for execve, owning their texts.
struct Invocation {
    std::vector<std::string> texts;
    std::vector<std::string> environment_texts;
    std::vector<char*> argv;
    std::vector<char*> envp;

    // Each list of texts must be complete before pointers into it are taken: a growing vector
    // moves its strings, and short ones keep their characters inside the string object. For the
    // same reason a copy of an Invocation would still point into the first one. The null pointers
    // end the arrays, as execve requires.
    Invocation(const std::filesystem::path& program, const ProgramRun& run)
        : environment_texts(ChildEnvironment(run)) {
        texts.push_back(program.string());
        texts.insert(texts.end(), run.arguments.begin(), run.arguments.end());
        for (auto& text : texts) argv.push_back(text.data());
        argv.push_back(nullptr);
        for (auto& text : environment_texts) envp.push_back(text.data());
        envp.push_back(nullptr);
    }
};

// Applies the run's limits in the child, before the program starts. Only
// async-signal-safe calls: the test may have threads.
bool LimitChild(const ProgramRun& run) {
    if (run.file_size_limit) {
        ::signal(SIGXFSZ, SIG_IGN);  // stays ignored across execve
        const rlimit limit{*run.file_size_limit, *run.file_size_limit};
        if (::setrlimit(RLIMIT_FSIZE, &limit) != 0) return false;
    }
    if (run.thread_limit) {
        const rlimit limit{*run.thread_limit, *run.thread_limit};
        if (::setrlimit(RLIMIT_NPROC, &limit) != 0) return false;
    }
    if (RunsAsAnotherUser(run)) {
        const RunIdentity user = run.thread_limit ? LimitedIdentity() : UnprivilegedIdentity();
        if (::setgroups(0, nullptr) != 0 || ::setgid(user.group) != 0 ||
            ::setuid(user.user) != 0) {
            return false;
        }
    }
    return true;
}

// A sanitizer's report from the program fails the test, whatever else the
// test looks at: leaks, memory errors, undefined behaviour and data races
// are found in the program as well as in the tests.
void ExpectNoSanitizerReport(const ProgramResult& result) {
    // Both streams are searched because RunInTerminal collects everything in standard_output. The
    // expectations don't end the test, so the caller still gets its result.
    for (const std::string* output : {&result.standard_error, &result.standard_output}) {
        for (const char* marker : {"ERROR: AddressSanitizer", "ERROR: LeakSanitizer",
                                   "WARNING: ThreadSanitizer", "runtime error:"}) {
            EXPECT_EQ(output->find(marker), std::string::npos) << *output;
        }
    }
}

}  // namespace

// Without root there is no other user to change to, so the answer is the test's own identity.
// LimitChild calls this in the forked child, so it must stay free of allocation and locks.
RunIdentity UnprivilegedIdentity() {
    if (::geteuid() != 0) return {::geteuid(), ::getegid()};
    return {65534, 65534};  // nobody, nogroup
}

RunIdentity LimitedIdentity() {
    if (::geteuid() != 0) return {::geteuid(), ::getegid()};
    return {64'999, 65534};  // no user of the system's, in nogroup
}

// Entering a directory takes execute permission on each one above it. For /tmp/a/b the loop checks
// /tmp/a, /tmp and /, but not the workspace itself. A directory that can't be examined counts as
// closed.
std::optional<std::string> WhyNoUnprivilegedRun(const std::filesystem::path& workspace) {
    if (::geteuid() != 0) return std::nullopt;  // the run is the test's own user
    for (auto directory = workspace.parent_path(); !directory.empty();
         directory = directory.parent_path()) {
        struct stat status {};
        if (::stat(directory.c_str(), &status) != 0 || (status.st_mode & S_IXOTH) == 0) {
            return "the workspace lies under " + directory.string() +
                   ", which the unprivileged user may not enter";
        }
        // The parent of the root is the root again, so without this the loop would not end.
        if (directory == directory.root_path()) break;
    }
    return std::nullopt;
}

// For 3, 2, 1, 0 the text reads "Download report --> total: 3, success: 2, failure: 1, ignore: 0",
// with a line break before and after it.
std::string DownloadReport(int total, int success, int failure, int ignore) {
    return "\nDownload report --> total: " + std::to_string(total) +
           ", success: " + std::to_string(success) + ", failure: " + std::to_string(failure) +
           ", ignore: " + std::to_string(ignore) + "\n";
}

std::vector<std::string> ProgramResult::ErrorLines() const {
    std::vector<std::string> lines;
    std::istringstream in(standard_error);
    // A final newline adds no empty line: "a\nb\n" gives "a" and "b".
    for (std::string line; std::getline(in, line);) lines.push_back(line);
    return lines;
}

ProgramResult RunProgram(const std::filesystem::path& program, const ProgramRun& run) {
    // A child that exits before reading its input must not take the test with it.
    ::signal(SIGPIPE, SIG_IGN);
    Invocation invocation(
        RunsAsAnotherUser(run) ? CopyForEveryone(program) : program, run);

    Pipe input, output, error;
    const pid_t child = ::fork();
    if (child < 0) throw std::runtime_error("fork failed");
    if (child == 0) {
        // No controlling terminal: the program finds none, as under a
        // scheduler, whatever terminal the tests run in.
        ::setsid();
        ::dup2(input.read, STDIN_FILENO);
        ::dup2(output.write, STDOUT_FILENO);
        ::dup2(error.write, STDERR_FILENO);
        if (!LimitChild(run)) ::_exit(125);
        if (!run.working_directory.empty() && ::chdir(run.working_directory.c_str()) != 0) {
            ::_exit(126);
        }
        ::execve(invocation.argv[0], invocation.argv.data(), invocation.envp.data());
        ::_exit(127);
    }
    input.CloseRead();
    output.CloseWrite();
    error.CloseWrite();
    if (run.output_closed) {
        output.CloseRead();
        error.CloseRead();
    }

    ProgramResult result;
    std::string_view pending_input = run.standard_input;
    if (pending_input.empty()) input.CloseWrite();
    const auto started = std::chrono::steady_clock::now();
    const auto deadline = started + run.time_limit;
    bool signalled = !run.signal_after.has_value();
    while (output.read >= 0 || error.read >= 0) {
        if (!signalled && std::chrono::steady_clock::now() - started >= *run.signal_after) {
            ::kill(child, run.signal);
            signalled = true;
        }
        std::vector<pollfd> watched;
        if (output.read >= 0) watched.push_back({output.read, POLLIN, 0});
        if (error.read >= 0) watched.push_back({error.read, POLLIN, 0});
        if (input.write >= 0) watched.push_back({input.write, POLLOUT, 0});
        auto left = std::chrono::duration_cast<std::chrono::milliseconds>(
            deadline - std::chrono::steady_clock::now());
        if (!signalled) {
            left =
                std::min(left, std::chrono::duration_cast<std::chrono::milliseconds>(
                                   started + *run.signal_after - std::chrono::steady_clock::now()) +
                                   std::chrono::milliseconds(1));
        }
        if (std::chrono::steady_clock::now() >= deadline) {
            result.timed_out = true;
            ::kill(child, SIGKILL);
            break;
        }
        if (::poll(watched.data(), watched.size(),
                   static_cast<int>(std::max<std::int64_t>(left.count(), 0))) < 0) {
            if (errno == EINTR) continue;
            break;
        }
        for (const pollfd& entry : watched) {
            if (entry.revents == 0) continue;
            if (entry.fd == input.write) {
                const ssize_t sent =
                    ::write(input.write, pending_input.data(), pending_input.size());
                if (sent > 0) pending_input.remove_prefix(static_cast<size_t>(sent));
                if (sent <= 0 || pending_input.empty()) input.CloseWrite();
                continue;
            }
            char chunk[4096];
            const ssize_t got = ::read(entry.fd, chunk, sizeof chunk);
            Pipe& source = entry.fd == output.read ? output : error;
            std::string& sink =
                entry.fd == output.read ? result.standard_output : result.standard_error;
            if (got > 0) {
                sink.append(chunk, static_cast<size_t>(got));
            } else {
                source.CloseRead();
            }
        }
    }
    int status = 0;
    while (::waitpid(child, &status, 0) < 0 && errno == EINTR) {
    }
    if (WIFEXITED(status)) result.exit_status = WEXITSTATUS(status);
    if (WIFSIGNALED(status)) result.signal = WTERMSIG(status);
    ExpectNoSanitizerReport(result);
    return result;
}

// Tries the steps that a terminal run depends on, up to opening the program's side. O_NOCTTY keeps
// the trial from becoming the test's controlling terminal.
bool PseudoTerminalAvailable() {
    const int master = ::posix_openpt(O_RDWR | O_NOCTTY);
    if (master < 0) return false;
    bool usable = ::grantpt(master) == 0 && ::unlockpt(master) == 0;
    if (usable) {
        const char* name = ::ptsname(master);
        const int slave = name != nullptr ? ::open(name, O_RDWR | O_NOCTTY) : -1;
        usable = slave >= 0;
        if (slave >= 0) ::close(slave);
    }
    ::close(master);
    return usable;
}

// The terminal carries a single stream, so standard_output holds both outputs of the program, and
// the replies too where the terminal echoes them; standard_error stays empty. The dialogue is
// answered strictly in order.
ProgramResult RunInTerminal(const std::filesystem::path& program, const ProgramRun& run,
                            const std::vector<TerminalStep>& dialogue) {
    Invocation invocation(program, run);

    int master = -1;
    const pid_t child = ::forkpty(&master, nullptr, nullptr, nullptr);
    if (child < 0) throw std::runtime_error("forkpty failed");
    if (child == 0) {
        if (!run.working_directory.empty() && ::chdir(run.working_directory.c_str()) != 0) {
            ::_exit(126);
        }
        ::execve(invocation.argv[0], invocation.argv.data(), invocation.envp.data());
        ::_exit(127);
    }

    ProgramResult result;
    std::size_t step = 0;
    std::size_t searched_from = 0;
    const auto deadline = std::chrono::steady_clock::now() + run.time_limit;
    for (;;) {
        if (step < dialogue.size()) {
            // Searches all the output so far, so a prompt that arrives in two reads is still
            // found.
            const auto found = result.standard_output.find(dialogue[step].prompt, searched_from);
            if (found != std::string::npos) {
                // Give the program a moment to switch the terminal (echo off).
                std::this_thread::sleep_for(std::chrono::milliseconds(100));
                const std::string& reply = dialogue[step].reply;
                if (::write(master, reply.data(), reply.size()) < 0) break;
                // Moves past the answered prompt, so that the same prompt asked twice needs two
                // appearances. One of 10 characters found at 20 makes the next search start at 30.
                searched_from = found + dialogue[step].prompt.size();
                ++step;
                // The next prompt may already be in the collected output, so look for it before
                // waiting for more.
                continue;
            }
        }
        pollfd watched{master, POLLIN, 0};
        const auto left = std::chrono::duration_cast<std::chrono::milliseconds>(
            deadline - std::chrono::steady_clock::now());
        if (left.count() <= 0) {
            result.timed_out = true;
            ::kill(child, SIGKILL);
            break;
        }
        if (::poll(&watched, 1, static_cast<int>(left.count())) < 0) {
            if (errno == EINTR) continue;
            break;
        }
        char chunk[4096];
        const ssize_t got = ::read(master, chunk, sizeof chunk);
        // On Linux the read fails with EIO, instead of returning 0, once the program's side is
        // closed.
        if (got <= 0) break;  // the program closed the terminal: it ended
        result.standard_output.append(chunk, static_cast<std::size_t>(got));
    }
    ::close(master);
    int status = 0;
    // Repeats only when a signal interrupts the wait; a killed child is collected here too, so it
    // doesn't stay behind as a zombie.
    while (::waitpid(child, &status, 0) < 0 && errno == EINTR) {
    }
    if (WIFEXITED(status)) result.exit_status = WEXITSTATUS(status);
    if (WIFSIGNALED(status)) result.signal = WTERMSIG(status);
    ExpectNoSanitizerReport(result);
    return result;
}

}  // namespace tunegrab::testing
