// A command-line flag parser. Flags may come before, between and after the
// other arguments and may be written with one or two dashes; an integer or
// text flag takes its value as the next argument or after "="; a boolean
// flag takes a value only after "=". After "--" every argument is taken as
// it is, even one that starts with a dash.
#pragma once

#include <cstdint>
#include <expected>
#include <string>
#include <string_view>
#include <vector>

namespace tunegrab::conf {

struct FlagFailure {
    // What was wrong with the command line; empty when help was asked for.
    std::string problem;
    // The listing of every flag, to show with it.
    std::string usage;
    // -h, -help or --help: the listing was asked for, nothing is wrong.
    bool help = false;
};

// The arguments that are not flags, in their order.
struct Operands {
    std::vector<std::string> words;
    // For each word, the boolean flag given without a value right before it
    // ("lyrics" for "-lyrics false"), else empty: a word that was meant as
    // its value.
    std::vector<std::string> after_boolean;
};

// The listing with every line longer than `width` columns (tabs stopping
// every eight) broken at blanks; a broken line goes on indented as far as
// the text it continues.
std::string WrapListing(std::string_view listing, int width);

class FlagSet {
public:
    // The synopsis opens the usage listing, e.g. "prog [flags] <file>".
    explicit FlagSet(std::string synopsis) : synopsis_(std::move(synopsis)) {}

    // Registers a flag that writes into *target; its current value is the
    // default shown in the usage listing.
    void Bool(std::string name, bool* target, std::string usage);
    void Int(std::string name, std::int64_t* target, std::string usage);
    void String(std::string name, std::string* target, std::string usage);
    // Text that closes the usage listing.
    void SetEpilogue(std::string epilogue) { epilogue_ = std::move(epilogue); }

    // Parses the arguments after the program name and returns those that
    // are no flags.
    std::expected<Operands, FlagFailure> Parse(const std::vector<std::string>& arguments);

    // The listing of every flag with its usage text, by name.
    std::string Usage() const;

private:
    struct Flag {
        std::string name;
        std::string usage;
        bool* boolean = nullptr;
        std::int64_t* integer = nullptr;
        std::string* text = nullptr;
        std::string default_text;
    };

    const Flag* Find(const std::string& name) const;

    std::string synopsis_;
    std::string epilogue_;
    std::vector<Flag> flags_;
};

}  // namespace tunegrab::conf
