#include "scribe/scribe.h"

#include <unistd.h>

#include <array>
#include <cerrno>
#include <cstdio>
#include <cstdlib>
#include <ctime>

namespace scribe {

namespace detail {

void AppendFormatted(std::string& out, fmt::format_args value) {
    fmt::vformat_to(std::back_inserter(out), "{}", value);
}

std::string VFormat(fmt::string_view format, fmt::format_args values) {
    return fmt::vformat(format, values);
}

}  // namespace detail
namespace {

// In the order of LogLevel's numbers, because FormatHeader uses the level as the index.
constexpr std::array<std::string_view, 6> kLevelNames = {
    "[DEBUG]", "[INFO]", "[WARN]", "[ERROR]", "[PANIC]", "[FATAL]",
};

std::chrono::system_clock::time_point SystemNow() { return std::chrono::system_clock::now(); }

}  // namespace

namespace {

constexpr char kHex[] = "0123456789abcdef";

// The high four bits pick the first digit and the low four the second, so 0x1B becomes \x1b.
void AppendHexByte(std::string& out, unsigned char byte) {
    out += "\\x";
    out += kHex[byte >> 4];
    out += kHex[byte & 0xF];
}

// The length of the UTF-8 sequence at the start of `text` and its code
// point; 0 where the bytes are no well-formed sequence.
std::size_t Utf8Sequence(std::string_view text, char32_t& code_point) {
    const auto lead = static_cast<unsigned char>(text[0]);
    std::size_t length = 0;
    char32_t least = 0;
    // The lead byte gives the length. 0xC0 and 0xC1 could only begin overlong forms and 0xF5
    // upward would pass U+10FFFF, so these fall through to the 0 below, as a stray continuation
    // byte does.
    if (lead >= 0xC2 && lead <= 0xDF) {
        length = 2;
        code_point = lead & 0x1F;
        least = 0x80;
    } else if (lead >= 0xE0 && lead <= 0xEF) {
        length = 3;
        code_point = lead & 0x0F;
        least = 0x800;
    } else if (lead >= 0xF0 && lead <= 0xF4) {
        length = 4;
        code_point = lead & 0x07;
        least = 0x10000;
    } else {
        return 0;
    }
    // A sequence cut off by the end of the text is refused here, before the loop could read past
    // it.
    if (text.size() < length) return 0;
    for (std::size_t i = 1; i < length; ++i) {
        const auto next = static_cast<unsigned char>(text[i]);
        if ((next & 0xC0) != 0x80) return 0;
        // Each continuation byte adds six bits: for C2 9B the lead leaves 0x02, and 0x02 << 6 |
        // 0x1B gives U+009B.
        code_point = code_point << 6 | (next & 0x3F);
    }
    // `least` refuses overlong forms: E0 80 AF decodes to 0x2F, below 0x800. Surrogates are not
    // valid in UTF-8 either.
    if (code_point < least || code_point > 0x10FFFF ||
        (code_point >= 0xD800 && code_point <= 0xDFFF)) {
        return 0;
    }
    return length;
}

// Code points that steer a terminal or the order in which it shows text:
// the C1 controls (U+009B opens an escape sequence as ESC [ does), the
// marks and overrides of text direction, and the separators that break
// lines.
bool Steers(char32_t code_point) {
    // ASCII controls need no test here, since AppendEscaped asks only about sequences that start
    // at 0x80 or above.
    return (code_point >= 0x80 && code_point <= 0x9F) || code_point == 0x061C ||
           code_point == 0x200E || code_point == 0x200F ||
           (code_point >= 0x2028 && code_point <= 0x202E) ||
           (code_point >= 0x2066 && code_point <= 0x2069);
}

}  // namespace

void AppendEscaped(std::string& out, std::string_view text) {
    for (std::size_t at = 0; at < text.size();) {
        const char c = text[at];
        const auto byte = static_cast<unsigned char>(c);
        if (byte >= 0x80) {
            char32_t code_point = 0;
            const std::size_t length = Utf8Sequence(text.substr(at), code_point);
            if (length == 0) {
                // A byte of no character: a terminal may read it as a C1 control.
                AppendHexByte(out, byte);
                // Only the one byte is skipped, so a well-formed character right after it is still
                // read whole.
                ++at;
            } else if (Steers(code_point)) {
                out += "\\u";
                for (int shift = 12; shift >= 0; shift -= 4)
                    out += kHex[(code_point >> shift) & 0xF];
                at += length;
            } else {
                out.append(text.substr(at, length));
                at += length;
            }
            continue;
        }
        ++at;
        // 0x7F (DEL) is the one ASCII control outside the range below 0x20.
        if (byte >= 0x20 && byte != 0x7F) {
            out += c;
        } else if (c == '\n') {
            out += "\\n";
        } else if (c == '\r') {
            out += "\\r";
        } else if (c == '\t') {
            out += "\\t";
        } else {
            AppendHexByte(out, byte);
        }
    }
}

std::string Escaped(std::string_view text) {
    std::string out;
    AppendEscaped(out, text);
    return out;
}

// One write may take only part of the bytes, so the rest is offered again until none is left. An
// interrupted call is repeated; any other error is returned, and bytes written before it stay
// written.
std::error_code FdWriter::Write(std::string_view bytes) {
    while (!bytes.empty()) {
        ssize_t written = ::write(fd_, bytes.data(), bytes.size());
        if (written < 0) {
            if (errno == EINTR) continue;
            return {errno, std::generic_category()};
        }
        bytes.remove_prefix(static_cast<size_t>(written));
    }
    return {};
}

// Digits are filled in from the end of the scratch array. For value 7 and width 2 the loop stores
// '7' and leaves value 0 and width 1, then the last step adds '0', giving "07".
void AppendPadded(std::string& buffer, std::uint64_t value, int width) {
    std::array<char, 20> scratch;
    size_t at = scratch.size();
    // At most 20 digits fit an unsigned 64-bit value, so wider fills stop there.
    while (value >= 10 || (width > 1 && at > 1)) {
        scratch[--at] = static_cast<char>('0' + value % 10);
        value /= 10;
        --width;
    }
    // The leading digit is stored outside the loop, so a value of 0 still yields "0"; the loop's
    // at > 1 keeps this slot free.
    scratch[--at] = static_cast<char>('0' + value);
    buffer.append(scratch.data() + at, scratch.size() - at);
}

// Only the sink's address is kept, so the Writer must outlive its use by the logger. An empty
// clock is replaced by the system clock.
Logger::Logger(Writer& out, std::string prefix, int flag, Clock clock)
    : prefix_(std::move(prefix)),
      flag_(flag),
      out_(&out),
      clock_(clock ? std::move(clock) : Clock(SystemNow)) {}

std::unique_ptr<Logger> New(Writer& out, std::string prefix, int flag) {
    return std::make_unique<Logger>(out, std::move(prefix), flag);
}

void Logger::SetOutput(Writer& out) {
    std::lock_guard lock(mu_);
    out_ = &out;
}

Writer& Logger::GetWriter() {
    std::lock_guard lock(mu_);
    return *out_;
}

void Logger::SetPrefix(std::string prefix) {
    std::lock_guard lock(mu_);
    prefix_ = std::move(prefix);
}

std::string Logger::Prefix() {
    std::lock_guard lock(mu_);
    return prefix_;
}

void Logger::SetFlags(int flag) {
    std::lock_guard lock(mu_);
    flag_ = flag;
}

int Logger::Flags() {
    std::lock_guard lock(mu_);
    return flag_;
}

void Logger::SetLevel(LogLevel level) {
    // A number cast from outside the range stands for the nearest level.
    if (level < LevelDebug) level = LevelDebug;
    // With the threshold capped at LevelFatal, no setting can silence a fatal line.
    if (level > LevelFatal) level = LevelFatal;
    std::lock_guard lock(mu_);
    level_.store(level, std::memory_order_relaxed);
}

void Logger::SetMasker(Masker masker) {
    std::lock_guard lock(mu_);
    masker_ = masker;
}

LogLevel Logger::Level() {
    std::lock_guard lock(mu_);
    return level_.load(std::memory_order_relaxed);
}

std::error_code Logger::Output(const std::source_location& where, std::string_view message,
                               LogLevel level) {
    return OutputLines(where, {message}, level);
}

void Logger::WithCause(LogLevel level, std::string_view message, std::string_view cause,
                       std::source_location where) {
    // Checked before the cause line is built, so a dropped message allocates no string.
    if (!Enabled(level)) return;
    const std::string cause_line = "cause: " + std::string(cause);
    OutputLines(where, {message, cause_line}, level);
}

std::error_code Logger::OutputLines(const std::source_location& where,
                                    std::initializer_list<std::string_view> lines, LogLevel level) {
    if (level < level_.load(std::memory_order_relaxed)) return {};
    const auto now = clock_();

    std::lock_guard lock(mu_);
    std::string_view file = "???";
    unsigned line = 0;
    if ((flag_ & (FlagLongFile | FlagShortFile)) != 0 && where.file_name()[0] != '\0') {
        file = where.file_name();
        line = where.line();
    }
    buf_.clear();
    for (std::string_view message : lines) {
        FormatHeader(buf_, now, file, line, level);
        if (!message.empty() && message.back() == '\n') message.remove_suffix(1);
        if (masker_ != nullptr) {
            AppendEscaped(buf_, masker_(message));
        } else {
            AppendEscaped(buf_, message);
        }
        buf_ += '\n';
    }
    return out_->Write(buf_);
}

void Logger::FormatHeader(std::string& buffer, std::chrono::system_clock::time_point time,
                          std::string_view file, unsigned line, LogLevel level) const {
    buffer += prefix_;
    if ((flag_ & (FlagDate | FlagTime | FlagMicroseconds)) != 0) {
        // Whole seconds rounded down, so that instants before the epoch keep a
        // non-negative fraction.
        const auto whole = std::chrono::floor<std::chrono::seconds>(time);
        const std::time_t seconds = whole.time_since_epoch().count();
        std::tm parts{};
        if ((flag_ & FlagUTC) != 0) {
            // The _r forms fill the local `parts` instead of a static shared between threads.
            gmtime_r(&seconds, &parts);
        } else {
            localtime_r(&seconds, &parts);
        }
        if ((flag_ & FlagDate) != 0) {
            // tm_year counts from 1900 and tm_mon from 0, so 126 and 2 are written as 2026/03.
            AppendPadded(buffer, static_cast<std::uint64_t>(parts.tm_year + 1900), 4);
            buffer += '/';
            AppendPadded(buffer, static_cast<std::uint64_t>(parts.tm_mon + 1), 2);
            buffer += '/';
            AppendPadded(buffer, static_cast<std::uint64_t>(parts.tm_mday), 2);
            buffer += ' ';
        }
        // FlagMicroseconds alone also brings the time of day, as a fraction needs its seconds.
        if ((flag_ & (FlagTime | FlagMicroseconds)) != 0) {
            AppendPadded(buffer, static_cast<std::uint64_t>(parts.tm_hour), 2);
            buffer += ':';
            AppendPadded(buffer, static_cast<std::uint64_t>(parts.tm_min), 2);
            buffer += ':';
            AppendPadded(buffer, static_cast<std::uint64_t>(parts.tm_sec), 2);
            if ((flag_ & FlagMicroseconds) != 0) {
                // For an instant 0.25 s before the epoch `whole` is -1 s, which leaves 750000
                // microseconds.
                const auto micros =
                    std::chrono::duration_cast<std::chrono::microseconds>(time - whole).count();
                buffer += '.';
                AppendPadded(buffer, static_cast<std::uint64_t>(micros), 6);
            }
            buffer += ' ';
        }
    }
    const int number = static_cast<int>(level);
    if (number >= 0 && number < static_cast<int>(kLevelNames.size())) {
        buffer += kLevelNames[static_cast<size_t>(number)];
    } else {
        // Only six names exist; a level beyond them is written by number.
        buffer += "[LEVEL ";
        AppendPadded(buffer, static_cast<std::uint64_t>(number < 0 ? 0 : number), 1);
        buffer += ']';
    }
    buffer += ' ';
    if ((flag_ & (FlagLongFile | FlagShortFile)) != 0) {
        // The short form wins when both file flags are set: src/scribe/scribe.cpp becomes
        // scribe.cpp.
        if ((flag_ & FlagShortFile) != 0) {
            // The search stops at the second byte, so a path whose only
            // slash is its first byte is written whole.
            for (size_t i = file.size(); i > 1; --i) {
                if (file[i - 1] == '/') {
                    file = file.substr(i);
                    break;
                }
            }
        }
        buffer += file;
        buffer += ':';
        AppendPadded(buffer, line, 1);
        buffer += ": ";
    }
}

// Throws even when the level drops the line or the write fails. The exception carries the message
// unescaped, with the line break PrintLine added.
void Logger::ThrowPanic(const std::source_location& where, std::string message) {
    Output(where, message, LevelPanic);
    throw PanicError(message);
}

void Logger::Exit(const std::source_location& where, std::string_view message) {
    FatalLines({message}, where);
}

void Logger::FatalLines(std::initializer_list<std::string_view> lines, std::source_location where) {
    // The write's result is ignored, so a failing sink cannot keep the process from ending.
    OutputLines(where, lines, LevelFatal);
    // Whatever else runs must not get a chance to act on a state we gave up
    // on, so no exit handlers; standard output may still hold prompts.
    std::fflush(nullptr);
    std::_Exit(1);
}

Logger& Default() {
    // Never destroyed: threads may still log while the process ends.
    static FdWriter* standard_error = new FdWriter(STDERR_FILENO);
    // Function-local statics are initialised once even when threads race to the first call; the
    // writer comes first because the logger points to it.
    static Logger* logger = new Logger(*standard_error, "", FlagDate | FlagTime);
    return *logger;
}

void SetLevel(LogLevel level) { Default().SetLevel(level); }

LogLevel Level() { return Default().Level(); }

}  // namespace scribe
