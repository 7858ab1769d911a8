// A command-line flag parser. Flags come first and may be written with one or
// two dashes; an integer or text flag takes its value as the next argument or
// after "="; a boolean flag takes a value only after "=". Parsing stops at the
// first argument that is not a flag, or after "--".
#pragma once

#include <cstdint>
#include <expected>
#include <string>
#include <vector>

namespace tunegrab::conf {

struct FlagFailure {
    // What was wrong with the command line; empty when help was asked for.
    std::string problem;
    // The listing of every flag, to show with it.
    std::string usage;
};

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

    // Parses the arguments after the program name and returns the ones left
    // from the first non-flag on.
    std::expected<std::vector<std::string>, FlagFailure> Parse(
        const std::vector<std::string>& arguments);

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
