// Key-value maps for headers, query parameters and form bodies, and the form
// encoding they are written in.
#pragma once

#include <initializer_list>
#include <map>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

namespace kite {

// Keys in ascending byte order, each with its values in order.
using Pairs = std::map<std::string, std::vector<std::string>>;

// Writes the pairs as key=value joined by "&": letters, digits and "-_.~"
// stay, a space becomes "+", every other byte becomes %XX (upper case).
std::string EncodeForm(const Pairs& pairs);

// One key or value in the form encoding.
std::string EscapeFormComponent(std::string_view text);

// Reads a query: pieces split at "&" and ";", empty ones skipped, each split
// at its first "="; "+" is a space and %XX a byte. A piece with a malformed
// escape is dropped.
Pairs ParseQuery(std::string_view query);

// A string map with one value per key.
class Value {
public:
    Value() = default;
    Value(std::initializer_list<std::pair<const std::string, std::string>> entries)
        : entries_(entries) {}

    // The value under the key, or the empty text.
    std::string Get(const std::string& key) const;
    void Set(std::string key, std::string value);
    void Del(const std::string& key);
    // The map in the form encoding.
    std::string String() const;

    const std::map<std::string, std::string>& Entries() const { return entries_; }

private:
    std::map<std::string, std::string> entries_;
};

}  // namespace kite
