// HTTP header sets keyed by canonical header names.
#pragma once

#include <map>
#include <string>
#include <string_view>
#include <vector>

namespace kite {

// "content-type" becomes "Content-Type": the first letter and every letter
// after "-" upper case, the others lower case. A name holding a space or a
// character not allowed in header names is returned unchanged.
std::string CanonicalHeaderKey(std::string_view name);

// Whether the text is an HTTP token (header names, methods).
bool IsToken(std::string_view text);

class Headers {
public:
    // The first value under the name, or the empty text.
    std::string Get(std::string_view name) const;
    const std::vector<std::string>& Values(std::string_view name) const;
    bool Has(std::string_view name) const;
    // Replaces every value under the name with this one.
    void Set(std::string_view name, std::string value);
    void Set(std::string_view name, std::vector<std::string> values);
    void Add(std::string_view name, std::string value);
    void Del(std::string_view name);

    const std::map<std::string, std::vector<std::string>>& Entries() const { return entries_; }

private:
    std::map<std::string, std::vector<std::string>> entries_;
};

}  // namespace kite
