/*
 * Keeps header values in a map under canonical names, so that lookups do not depend on letter
 * case. The methods that take a name pass it through CanonicalHeaderKey, which uses IsToken to
 * leave other text as it is; such a name is found only by its exact spelling.
 */
#include "kite/header.h"

namespace kite {
namespace {

bool IsTokenByte(char c) {
    if ((c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z') || (c >= '0' && c <= '9')) return true;
    return std::string_view("!#$%&'*+-.^_`|~").find(c) != std::string_view::npos;
}

}  // namespace

bool IsToken(std::string_view text) {
    if (text.empty()) return false;
    for (const char c : text) {
        if (!IsTokenByte(c)) return false;
    }
    return true;
}

std::string CanonicalHeaderKey(std::string_view name) {
    if (!IsToken(name)) return std::string(name);
    std::string out(name);
    bool upper = true;
    for (char& c : out) {
        if (upper && c >= 'a' && c <= 'z') {
            c = static_cast<char>(c - 'a' + 'A');
        } else if (!upper && c >= 'A' && c <= 'Z') {
            c = static_cast<char>(c - 'A' + 'a');
        }
        // Only a dash makes the next letter upper case, so "x-REAL-ip" becomes "X-Real-Ip" and
        // "x-1a" becomes "X-1a".
        upper = c == '-';
    }
    return out;
}

// A missing name and an empty first value look the same here; Has tells them apart.
std::string Headers::Get(std::string_view name) const {
    const auto& values = Values(name);
    return values.empty() ? std::string() : values.front();
}

const std::vector<std::string>& Headers::Values(std::string_view name) const {
    // Static, so that a reference to it can be returned for a missing name without adding an
    // entry.
    static const std::vector<std::string> kNone;
    const auto found = entries_.find(CanonicalHeaderKey(name));
    return found == entries_.end() ? kNone : found->second;
}

bool Headers::Has(std::string_view name) const {
    return entries_.contains(CanonicalHeaderKey(name));
}

void Headers::Set(std::string_view name, std::string value) {
    entries_[CanonicalHeaderKey(name)] = {std::move(value)};
}

void Headers::Set(std::string_view name, std::vector<std::string> values) {
    entries_[CanonicalHeaderKey(name)] = std::move(values);
}

void Headers::Add(std::string_view name, std::string value) {
    entries_[CanonicalHeaderKey(name)].push_back(std::move(value));
}

void Headers::Del(std::string_view name) { entries_.erase(CanonicalHeaderKey(name)); }

}  // namespace kite
