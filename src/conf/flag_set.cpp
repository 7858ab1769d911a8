/*
 * Turns command-line arguments into values written straight into variables that the caller
 * registered, and lays out the help text. Registration comes first: Bool, Int and String record a
 * pointer and a default text, and Parse looks each flag's name up among those records. Parse goes
 * through the arguments once and stores values as it meets them, so targets set before a failing
 * argument keep their new values. Usage builds its listing from the same records, and Parse
 * attaches it to a failure. WrapListing works on finished text and relies on the tab that Usage
 * puts before each usage text.
 */
#include "conf/flag_set.h"

#include <fmt/format.h>

#include <algorithm>
#include <limits>
#include <optional>
#include <string_view>
#include <utility>

namespace tunegrab::conf {
namespace {

// Only these exact spellings count; "yes", "tRUE" and an empty text give no value, which Parse
// reports as a parse error.
std::optional<bool> ParseBoolean(std::string_view text) {
    for (std::string_view yes : {"1", "t", "T", "TRUE", "true", "True"}) {
        if (text == yes) return true;
    }
    for (std::string_view no : {"0", "f", "F", "FALSE", "false", "False"}) {
        if (text == no) return false;
    }
    return std::nullopt;
}

char Lower(char c) { return c >= 'A' && c <= 'Z' ? static_cast<char>(c - 'A' + 'a') : c; }

// Underscores may only separate digits, or a base prefix from a digit.
bool UnderscoresWellPlaced(std::string_view digits, bool after_prefix) {
    // '0' stands for any digit just read, '^' for the start of the text. A base prefix counts as a
    // digit, so "0x_1F" passes, while "_1" and "1__2" do not.
    char previous = after_prefix ? '0' : '^';
    for (char c : digits) {
        if (c == '_') {
            if (previous != '0') return false;
            previous = '_';
        } else {
            previous = '0';
        }
    }
    return previous != '_';
}

enum class IntegerProblem { kSyntax, kRange };

// Reads a signed 64-bit integer with an optional sign and base prefix: 0x
// hexadecimal, 0b binary, 0o or a bare leading 0 octal; underscores may
// separate digits.
std::expected<std::int64_t, IntegerProblem> ParseInteger(std::string_view text) {
    bool negative = false;
    if (!text.empty() && (text[0] == '+' || text[0] == '-')) {
        negative = text[0] == '-';
        text.remove_prefix(1);
    }
    unsigned base = 10;
    bool prefixed = false;
    // A lone "0" is too short for this branch and is read as decimal zero.
    if (text.size() >= 2 && text[0] == '0') {
        const char marker = Lower(text[1]);
        if (marker == 'x' || marker == 'b' || marker == 'o') {
            base = marker == 'x' ? 16 : marker == 'b' ? 2 : 8;
            prefixed = true;
            text.remove_prefix(2);
        } else {
            // The leading zero stays in the text as a harmless first digit: "017" gives 15, and
            // "0_17" still has a digit before its underscore.
            base = 8;
        }
    }
    // Empty here means there was nothing, only a sign, or only a prefix such as "0x".
    if (text.empty() || !UnderscoresWellPlaced(text, prefixed)) {
        return std::unexpected(IntegerProblem::kSyntax);
    }

    // The magnitude is gathered unsigned, because a negative number may reach 2^63, one more than
    // a positive one.
    const std::uint64_t limit =
        negative ? std::uint64_t{1} << 63 : std::uint64_t{std::numeric_limits<std::int64_t>::max()};
    std::uint64_t value = 0;
    bool overflow = false;
    for (char c : text) {
        if (c == '_') continue;
        unsigned digit;
        if (c >= '0' && c <= '9') {
            digit = static_cast<unsigned>(c - '0');
        } else if (Lower(c) >= 'a' && Lower(c) <= 'z') {
            digit = static_cast<unsigned>(Lower(c) - 'a' + 10);
        } else {
            return std::unexpected(IntegerProblem::kSyntax);
        }
        // Letters count from 10 to 35 whatever the base, so this is what refuses "g" in
        // hexadecimal and "8" in octal.
        if (digit >= base) return std::unexpected(IntegerProblem::kSyntax);
        // Asks whether value * base + digit would pass the limit, without computing a product that
        // could wrap. For a positive decimal with value 922337203685477580, a next digit 7 still
        // fits and 8 does not.
        if (value > (limit - digit) / base) {
            overflow = true;  // keep reading: a bad digit later is a syntax error
        } else {
            value = value * base + digit;
        }
    }
    if (overflow) return std::unexpected(IntegerProblem::kRange);
    // Negates in unsigned arithmetic, so that a magnitude of 2^63 becomes the smallest 64-bit
    // integer; negating it as a signed number would overflow.
    if (negative) return static_cast<std::int64_t>(~value + 1);
    return static_cast<std::int64_t>(value);
}

}  // namespace

void FlagSet::Bool(std::string name, bool* target, std::string usage) {
    // Exactly one of the three pointers is set, which is how Parse and Usage tell a flag's kind.
    // The default text is taken now, so *target must already hold its default, and must outlive
    // parsing. A false, zero or empty default is stored as "" and not listed.
    flags_.push_back(
        {std::move(name), std::move(usage), target, nullptr, nullptr, *target ? "true" : ""});
}

void FlagSet::Int(std::string name, std::int64_t* target, std::string usage) {
    flags_.push_back({std::move(name), std::move(usage), nullptr, target, nullptr,
                      *target == 0 ? "" : std::to_string(*target)});
}

void FlagSet::String(std::string name, std::string* target, std::string usage) {
    flags_.push_back({std::move(name), std::move(usage), nullptr, nullptr, target, *target});
}

// The first flag registered under a name wins. The pointer leads into flags_, so a later
// registration may invalidate it.
const FlagSet::Flag* FlagSet::Find(const std::string& name) const {
    for (const Flag& flag : flags_) {
        if (flag.name == name) return &flag;
    }
    return nullptr;
}

std::expected<Operands, FlagFailure> FlagSet::Parse(const std::vector<std::string>& arguments) {
    const auto fail = [this](std::string problem) {
        return std::unexpected(FlagFailure{std::move(problem), Usage()});
    };
    Operands operands;
    // The boolean flag just given without a value, if the argument before
    // was one.
    std::string bare_boolean;
    for (std::size_t next = 0; next < arguments.size();) {
        const std::string& argument = arguments[next++];
        if (argument == "--") {
            for (; next < arguments.size(); ++next) {
                operands.words.push_back(arguments[next]);
                // An empty entry for each word keeps both vectors the same length, so that an
                // index fits both.
                operands.after_boolean.emplace_back();
            }
            break;
        }
        // A lone "-" and an empty argument are words, not flags.
        if (argument.size() < 2 || argument[0] != '-') {
            operands.words.push_back(argument);
            // Hands the name to this word and clears it: in "-v a b" only "a" is marked with "v".
            operands.after_boolean.push_back(std::exchange(bare_boolean, {}));
            continue;
        }
        bare_boolean.clear();
        const std::size_t dashes = argument[1] == '-' ? 2 : 1;
        std::string name = argument.substr(dashes);
        if (name.empty() || name[0] == '-' || name[0] == '=') {
            return fail("bad flag syntax: " + argument);
        }
        std::optional<std::string> value;
        // Splits at the first "=": "-o=a=b" gives the value "a=b", and "-o=" gives an empty value,
        // not a missing one.
        if (const auto equals = name.find('='); equals != std::string::npos) {
            value = name.substr(equals + 1);
            name.resize(equals);
        }

        const Flag* flag = Find(name);
        if (flag == nullptr) {
            // Looked at only after Find, so a registered flag named "h" or "help" takes precedence
            // over the built-in help.
            if (name == "h" || name == "help") {
                return std::unexpected(FlagFailure{"", Usage(), true});
            }
            return fail("flag provided but not defined: -" + name);
        }
        if (flag->boolean != nullptr) {
            if (!value) {
                *flag->boolean = true;
                bare_boolean = name;
            } else if (auto parsed = ParseBoolean(*value)) {
                *flag->boolean = *parsed;
            } else {
                return fail(
                    fmt::format("invalid boolean value \"{}\" for -{}: parse error", *value, name));
            }
            continue;
        }
        if (!value) {
            if (next == arguments.size()) return fail("flag needs an argument: -" + name);
            // The next argument is taken whatever it looks like, so "-n -5" stores -5 and "-o -f"
            // stores the text "-f".
            value = arguments[next++];
        }
        if (flag->text != nullptr) {
            *flag->text = std::move(*value);
            continue;
        }
        auto parsed = ParseInteger(*value);
        if (!parsed) {
            return fail(fmt::format(
                "invalid value \"{}\" for flag -{}: {}", *value, name,
                parsed.error() == IntegerProblem::kRange ? "value out of range" : "parse error"));
        }
        *flag->integer = *parsed;
    }
    return operands;
}

std::string FlagSet::Usage() const {
    std::vector<const Flag*> sorted;
    for (const Flag& flag : flags_) sorted.push_back(&flag);
    // Sorts pointers, so flags_ keeps its registration order.
    std::ranges::sort(sorted, {}, &Flag::name);

    std::string listing = fmt::format("Usage: {}\n", synopsis_);
    for (const Flag* flag : sorted) {
        if (flag->boolean != nullptr) {
            listing += fmt::format("  -{}\t{}", flag->name, flag->usage);
        } else {
            listing += fmt::format("  -{} {}\n    \t{}", flag->name,
                                   flag->text != nullptr ? "string" : "int", flag->usage);
        }
        if (!flag->default_text.empty()) {
            listing += fmt::format(" (default {})", flag->default_text);
        }
        listing += '\n';
    }
    return listing + epilogue_;
}

}  // namespace tunegrab::conf

namespace tunegrab::conf {
namespace {

constexpr int kTabStop = 8;

// The column after the text, starting at `column`.
int ColumnAfter(std::string_view text, int column) {
    // A tab moves to the next multiple of eight: "    \t" from column 0 ends at 8. Other bytes
    // count as one column each, so a multi-byte character counts more than once.
    for (const char c : text) column = c == '\t' ? (column / kTabStop + 1) * kTabStop : column + 1;
    return column;
}

}  // namespace

std::string WrapListing(std::string_view listing, int width) {
    std::string wrapped;
    while (!listing.empty()) {
        const std::size_t end = listing.find('\n');
        std::string_view line = listing.substr(0, end);
        listing.remove_prefix(end == std::string_view::npos ? listing.size() : end + 1);
        // What a broken line goes on with: the blanks and tab before its text,
        // or, where a flag's name comes first, the place its usage starts.
        const std::size_t tab = line.find('\t');
        const std::string indent =
            tab != std::string_view::npos
                ? "    \t"
                : std::string(line.find_first_not_of(' ') == std::string_view::npos
                                  ? 0
                                  : line.find_first_not_of(' ') + 2,
                              ' ');
        const int indent_width = ColumnAfter(indent, 0);
        bool first = true;
        // After the first cut the rest has lost its indent, so it is measured from the column
        // where the indent ends. With width 12, "  aaaa bbbb cccc" is cut at its blank in column
        // 11, and "cccc" follows after four blanks.
        while (ColumnAfter(line, first ? 0 : indent_width) > width) {
            // The last blank that leaves the part before it within the width,
            // past the line's own indent and a flag's name.
            const std::size_t from = first ? line.find_first_not_of(" ") : 0;
            std::size_t cut = std::string_view::npos;
            for (std::size_t at = line.find(' ', from); at != std::string_view::npos;
                 at = line.find(' ', at + 1)) {
                // The column only grows from blank to blank, so the first one past the width ends
                // the search.
                if (ColumnAfter(line.substr(0, at), first ? 0 : indent_width) > width) break;
                cut = at;
            }
            if (cut == std::string_view::npos || cut == 0) break;  // one long word: leave it
            wrapped += (first ? "" : indent) + std::string(line.substr(0, cut)) + "\n";
            // The blank at the cut goes too, as the line break takes its place.
            line.remove_prefix(cut + 1);
            first = false;
        }
        wrapped += (first ? "" : indent) + std::string(line);
        if (end != std::string_view::npos) wrapped += '\n';
    }
    return wrapped;
}

}  // namespace tunegrab::conf
