// How a run recovers and where it stops, each with its default; every
// value can be replaced through the environment. The services' own hosts
// and protocol values live in their folders and are replaced the same way
// (ApplyTextOverrides): an empty variable counts as unset, and a host value,
// "host" or "host:port", is used verbatim, both to recognise addresses and
// to send requests; that is how tests point the program at local fakes.
#pragma once

#include <cstdint>
#include <functional>
#include <span>
#include <string>

namespace tunegrab::conf {

struct Settings {
    // How a run recovers and where it stops. Replaceable so that tests of
    // many failing answers stay fast.
    std::int64_t retry_base_ms = 1000;  // the first retry's delay; each further one doubles it
    // A track body without a byte for this long fails, and so does a call
    // of a service whose answer's head has not come by then.
    std::int64_t stall_seconds = 30;
    // One call of a service, every route it may take, their retries and
    // waits included, ends within this long: a service whose every route
    // dribbles holds an item no longer than one slow route would.
    std::int64_t call_seconds = 120;
    std::int64_t max_track_bytes = std::int64_t{2} << 30;  // for a body of unknown length
    std::int64_t disk_margin_bytes = 64 << 20;             // free space a track never eats into
    std::int64_t qr_poll_ms = 2500;  // between two asks whether a QR login code was scanned
    // A cover or a lyric, extras of a track, is given up after this long,
    // its one retry included, so that a slow host never holds the track.
    std::int64_t side_call_seconds = 5;
};

using EnvironmentLookup = std::function<const char*(const char* name)>;

// A text of a record of settings that an environment variable replaces.
template <class Record>
struct TextOverride {
    const char* variable;
    std::string Record::*member;
};

// Each text whose variable is set, and not empty, takes the variable's
// value verbatim.
template <class Record>
void ApplyTextOverrides(Record& record, std::span<const TextOverride<Record>> overrides,
                        const EnvironmentLookup& lookup) {
    for (const auto& [variable, member] : overrides) {
        const char* value = lookup(variable);
        if (value != nullptr && *value != '\0') record.*member = value;
    }
}

// The process's environment.
const char* ProcessEnvironment(const char* name);

// The defaults with the overrides that the environment sets. A number that
// does not read as a whole number of at least 1 (0 for the margin) keeps its
// default with a warning.
Settings LoadSettings(const EnvironmentLookup& lookup);

// The defaults with the overrides that the process's environment sets.
Settings SettingsFromEnvironment();

}  // namespace tunegrab::conf
