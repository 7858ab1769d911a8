// The health check (-check): which route of which service answers now.
// Each service's known public song (and playlist, where one is set) is
// resolved with every route of every step tried, and the first bytes of the
// song's first track are fetched, enough to tell audio from a page; nothing
// is saved.
#pragma once

#include <chrono>
#include <string>
#include <vector>

#include "provider/context.h"
#include "provider/spec.h"

namespace tunegrab::provider {

struct CheckRow {
    std::string step;
    std::string route;
    std::string outcome;  // "answers", "refused", "gone", "no answer"
    std::string error;
    std::chrono::milliseconds took{0};
};

struct ServiceCheck {
    std::vector<CheckRow> rows;
    // Every step had a route that answered, the song (and the playlist,
    // where one is set) resolved, and the song's first bytes are audio.
    bool healthy = false;
};

ServiceCheck CheckService(const Context& run, const ServiceSpec& service);

// The rows of the services as a table, their errors in a few words.
std::string CheckTable(const std::vector<std::pair<const ServiceSpec*, ServiceCheck>>& checks);

// Whether the first bytes of a body are audio (MP3, FLAC, Ogg, M4A), not a
// page or a message.
bool LooksLikeAudio(std::string_view head);

}  // namespace tunegrab::provider
