// scribe: a small leveled logger. One line per message, written to a sink in
// a single call under a lock, with a header of prefix, date, time, level name
// and, if asked for, the source location of the call.
#pragma once

#include <fmt/format.h>

#include <atomic>
#include <chrono>
#include <concepts>
#include <cstdint>
#include <exception>
#include <functional>
#include <initializer_list>
#include <memory>
#include <mutex>
#include <source_location>
#include <stdexcept>
#include <string>
#include <string_view>
#include <system_error>
#include <type_traits>

namespace scribe {

// The levels, numbered as they always were; a line is written when its level
// is at least the logger's.
enum class LogLevel : int { Debug = 0, Info = 1, Warn = 2, Error = 3, Panic = 4, Fatal = 5 };

inline constexpr LogLevel LevelDebug = LogLevel::Debug;
inline constexpr LogLevel LevelInfo = LogLevel::Info;
inline constexpr LogLevel LevelWarn = LogLevel::Warn;
inline constexpr LogLevel LevelError = LogLevel::Error;
inline constexpr LogLevel LevelPanic = LogLevel::Panic;
inline constexpr LogLevel LevelFatal = LogLevel::Fatal;

inline constexpr int FlagDate = 1;
inline constexpr int FlagTime = 2;
inline constexpr int FlagMicroseconds = 4;
inline constexpr int FlagLongFile = 8;
inline constexpr int FlagShortFile = 16;
inline constexpr int FlagUTC = 32;

// Appends the text with its control characters as visible escapes ("\x1b",
// "\r", "\n"): much of what is logged came from a service or the command
// line, and a carriage return, a line break or a terminal escape in it must
// neither forge a line nor reach the terminal as a command. Every message
// goes through it, so one message stays one line.
void AppendEscaped(std::string& out, std::string_view text);
std::string Escaped(std::string_view text);

// Where log lines go. One call per line; an empty error_code means success.
class Writer {
public:
    virtual ~Writer() = default;
    virtual std::error_code Write(std::string_view bytes) = 0;
};

// Writes to a file descriptor it does not own (standard error by default).
class FdWriter final : public Writer {
public:
    explicit FdWriter(int fd) : fd_(fd) {}
    std::error_code Write(std::string_view bytes) override;

private:
    int fd_;
};

// Thrown by the Panic level; carries the message text.
class PanicError : public std::runtime_error {
public:
    using std::runtime_error::runtime_error;
};

using Clock = std::function<std::chrono::system_clock::time_point()>;

// Appends the decimal digits of value to buffer, zero-filled on the left to at
// least width digits. Builds the digits on the stack, so nothing is allocated
// beyond the buffer's own growth.
void AppendPadded(std::string& buffer, std::uint64_t value, int width);

// A format text together with the place in the source where it was written.
// Taking it as a parameter captures the caller's location without macros;
// the format is checked against the arguments at compile time.
template <class... Args>
struct Format {
    template <std::convertible_to<std::string_view> S>
    consteval Format(const S& text, std::source_location where = std::source_location::current())
        : text(text), where(where) {}

    fmt::format_string<Args...> text;
    std::source_location where;
};

namespace detail {

// The formatting itself is compiled once, here in the library; each call
// site only packs its arguments. Formatting templates expanded at every
// call would cost each file that logs far more to compile than its own code.
void AppendFormatted(std::string& out, fmt::format_args value);
std::string VFormat(fmt::string_view format, fmt::format_args values);

template <class T>
void AppendValue(std::string& out, const T& value) {
    if constexpr (std::is_base_of_v<std::exception, T>) {
        out += value.what();
    } else if constexpr (std::is_same_v<T, std::error_code>) {
        out += value.message();
    } else {
        AppendFormatted(out, fmt::make_format_args(value));
    }
}

// Formats print-line style after the first value's text: every further value
// in its text form, one blank between two values, a newline at the end.
template <class... Args>
std::string PrintLine(std::string first, const Args&... rest) {
    ((first += ' ', AppendValue(first, rest)), ...);
    first += '\n';
    return first;
}

// The text of a checked format with its values.
template <class... Args>
std::string FormatText(fmt::format_string<Args...> format, const Args&... values) {
    return VFormat(fmt::string_view(format), fmt::make_format_args(values...));
}

}  // namespace detail

// The first value of a plain-form call, already in its text form, together
// with the place in the source where the call was written.
struct FirstValue {
    template <class T>
    FirstValue(const T& value, std::source_location where = std::source_location::current())
        : where(where) {
        detail::AppendValue(text, value);
    }

    std::string text;
    std::source_location where;
};

class Logger {
public:
    Logger(Writer& out, std::string prefix, int flag, Clock clock = nullptr);
    Logger(const Logger&) = delete;
    Logger& operator=(const Logger&) = delete;

    void SetOutput(Writer& out);
    Writer& GetWriter();
    void SetPrefix(std::string prefix);
    std::string Prefix();
    void SetFlags(int flag);
    int Flags();
    void SetLevel(LogLevel level);
    LogLevel Level();
    // What every message's text goes through before it is written: the
    // program hands the logger the rule that hides its secrets, so that no
    // line, whoever wrote it, shows one.
    using Masker = std::string (*)(std::string_view);
    void SetMasker(Masker masker);

    // Writes one line for the message if its level reaches the threshold.
    // The source location replaces a call depth: it is captured where the
    // level operation was called.
    std::error_code Output(const std::source_location& where, std::string_view message,
                           LogLevel level);
    // Writes one line per message, each with its header, in one write: no
    // other thread's line comes between them.
    std::error_code OutputLines(const std::source_location& where,
                                std::initializer_list<std::string_view> lines, LogLevel level);
    // The message's line and right after it, at the same level, the line
    // "cause: <cause>".
    void WithCause(LogLevel level, std::string_view message, std::string_view cause,
                   std::source_location where = std::source_location::current());
    // Fatal with more than one line.
    [[noreturn]] void FatalLines(std::initializer_list<std::string_view> lines,
                                 std::source_location where = std::source_location::current());

    // Appends the header of a line logged at `time` from file:line.
    void FormatHeader(std::string& buffer, std::chrono::system_clock::time_point time,
                      std::string_view file, unsigned line, LogLevel level) const;

#define SCRIBE_LEVEL_METHODS(Name, level)                                                  \
    template <class... Args>                                                               \
    void Name(FirstValue first, const Args&... rest) {                                     \
        if (Enabled(level)) {                                                              \
            Output(first.where, detail::PrintLine(std::move(first.text), rest...), level); \
        }                                                                                  \
    }                                                                                      \
    void Name(std::source_location where = std::source_location::current()) {              \
        Output(where, "\n", level);                                                        \
    }                                                                                      \
    template <class... Args>                                                               \
    void Name##f(Format<std::type_identity_t<Args>...> format, const Args&... args) {      \
        if (Enabled(level)) {                                                              \
            Output(format.where, detail::FormatText(format.text, args...), level);         \
        }                                                                                  \
    }

    SCRIBE_LEVEL_METHODS(Debug, LevelDebug)
    SCRIBE_LEVEL_METHODS(Info, LevelInfo)
    SCRIBE_LEVEL_METHODS(Warn, LevelWarn)
    SCRIBE_LEVEL_METHODS(Error, LevelError)
#undef SCRIBE_LEVEL_METHODS

    template <class... Args>
    [[noreturn]] void Panic(FirstValue first, const Args&... rest) {
        ThrowPanic(first.where, detail::PrintLine(std::move(first.text), rest...));
    }
    template <class... Args>
    [[noreturn]] void Panicf(Format<std::type_identity_t<Args>...> format, const Args&... args) {
        ThrowPanic(format.where, detail::FormatText(format.text, args...));
    }
    template <class... Args>
    [[noreturn]] void Fatal(FirstValue first, const Args&... rest) {
        Exit(first.where, detail::PrintLine(std::move(first.text), rest...));
    }
    template <class... Args>
    [[noreturn]] void Fatalf(Format<std::type_identity_t<Args>...> format, const Args&... args) {
        Exit(format.where, detail::FormatText(format.text, args...));
    }

private:
    bool Enabled(LogLevel level) const { return level >= level_.load(std::memory_order_relaxed); }
    [[noreturn]] void ThrowPanic(const std::source_location& where, std::string message);
    [[noreturn]] void Exit(const std::source_location& where, std::string_view message);

    mutable std::mutex mu_;
    std::string prefix_;
    int flag_;
    // Read without the lock so that a dropped message costs nothing; still
    // stored under the lock so that setters stay ordered.
    std::atomic<LogLevel> level_{LevelInfo};
    Writer* out_;
    std::string buf_;
    Clock clock_;
    Masker masker_ = nullptr;
};

std::unique_ptr<Logger> New(Writer& out, std::string prefix, int flag);

// The process-wide logger: standard error, no prefix, date and time, Info.
Logger& Default();

void SetLevel(LogLevel level);
LogLevel Level();

#define SCRIBE_PACKAGE_LEVEL(Name)                                                    \
    template <class... Args>                                                          \
    void Name(FirstValue first, const Args&... rest) {                                \
        Default().Name(std::move(first), rest...);                                    \
    }                                                                                 \
    inline void Name(std::source_location where = std::source_location::current()) {  \
        Default().Name(where);                                                        \
    }                                                                                 \
    template <class... Args>                                                          \
    void Name##f(Format<std::type_identity_t<Args>...> format, const Args&... args) { \
        Default().Name##f<Args...>(format, args...);                                  \
    }

SCRIBE_PACKAGE_LEVEL(Debug)
SCRIBE_PACKAGE_LEVEL(Info)
SCRIBE_PACKAGE_LEVEL(Warn)
SCRIBE_PACKAGE_LEVEL(Error)
#undef SCRIBE_PACKAGE_LEVEL

// The default logger's message line followed by its "cause: " line.
inline void WithCause(LogLevel level, std::string_view message, std::string_view cause,
                      std::source_location where = std::source_location::current()) {
    Default().WithCause(level, message, cause, where);
}
[[noreturn]] inline void FatalLines(std::initializer_list<std::string_view> lines,
                                    std::source_location where = std::source_location::current()) {
    Default().FatalLines(lines, where);
}

template <class... Args>
[[noreturn]] void Panic(FirstValue first, const Args&... rest) {
    Default().Panic(std::move(first), rest...);
}
template <class... Args>
[[noreturn]] void Panicf(Format<std::type_identity_t<Args>...> format, const Args&... args) {
    Default().Panicf<Args...>(format, args...);
}
template <class... Args>
[[noreturn]] void Fatal(FirstValue first, const Args&... rest) {
    Default().Fatal(std::move(first), rest...);
}
template <class... Args>
[[noreturn]] void Fatalf(Format<std::type_identity_t<Args>...> format, const Args&... args) {
    Default().Fatalf<Args...>(format, args...);
}

}  // namespace scribe
