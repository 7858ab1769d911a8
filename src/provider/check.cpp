/*
 * Checks one service end to end and prints the findings as a table. CheckService asks after the
 * stored session, resolves a known public song and, where there is one, a playlist, then fetches
 * the opening bytes of the first playable track. Each stage adds rows with a step, a route, an
 * outcome word and the time it took. Those outcome words also carry control: the verdict is worked
 * out by comparing them with "answers" and "refused", so changing a word changes the verdict.
 * CheckTable only formats the finished rows.
 */
#include "provider/check.h"

#include <fmt/format.h>

#include <algorithm>
#include <map>

#include "provider/track_source.h"
#include "scribe/scribe.h"
#include "utils/redact.h"

namespace tunegrab::provider {
namespace {

// The bytes of a track asked for: enough to tell audio from a page.
constexpr std::size_t kHeadBytes = 16 << 10;

// Measured on the steady clock, so a change of the system time cannot bend it; fractions are
// dropped, so 1.9 ms counts as 1.
std::chrono::milliseconds Since(std::chrono::steady_clock::time_point start) {
    return std::chrono::duration_cast<std::chrono::milliseconds>(std::chrono::steady_clock::now() -
                                                                 start);
}

// The first bytes at the track's address, through the service's client.
CheckRow TrackHead(const Context& run, const Track& track) {
    const auto start = std::chrono::steady_clock::now();
    // The end of a byte range is inclusive, hence the minus one: 16384 bytes are asked for as
    // bytes=0-16383.
    std::vector<kite::RequestOption> options{
        kite::WithHeaders({{"Range", fmt::format("bytes=0-{}", kHeadBytes - 1)}})};
    if (!track.MediaReferer.empty()) {
        options.push_back(kite::WithHeaders({{"Referer", track.MediaReferer}}));
    }
    kite::Response answer = run.client.Request(track.Provider, "GET", track.DownloadURL, options);
    CheckRow row{"TrackRequest: first bytes", "", "answers", "", {}};
    // 206 means the server kept to the range, 200 that it ignored it and sends the whole body.
    // Both are accepted below, since no more than kHeadBytes are read either way.
    if (answer.R) row.route = answer.R->StatusCode == 206 ? "range" : "whole";
    if (answer.Err || !answer.R || (answer.R->StatusCode != 200 && answer.R->StatusCode != 206)) {
        row.outcome = answer.R ? "refused" : "no answer";
        row.error = answer.Err ? answer.Err->Text() : fmt::format("{}", answer.R->StatusCode);
    } else {
        // The buffer starts full of zeros and is cut to the count read before it is judged, so the
        // padding is never taken for content.
        std::string head(kHeadBytes, '\0');
        auto read = answer.R->Body.Read(head);
        answer.R->Body.Close();
        if (!read) {
            row.outcome = "no answer";
            row.error = read.error().Text();
        } else if (head.resize(*read); !LooksLikeAudio(head)) {
            row.outcome = "refused";
            row.error = "the address gives no audio";
        }
    }
    row.took = Since(start);
    return row;
}

// The error in a few words: its first line without the step's own words
// ("GetSong api status error: "), cut at 60 characters.
std::string Short(const std::string& error) {
    // Redacted before any cutting, so that it sees the whole first line and not a fragment.
    // Without a line break find gives npos, and substr takes everything.
    std::string text = utils::Redacted(error.substr(0, error.find('\n')));
    if (const std::size_t at = text.find(" error: "); at != std::string::npos) {
        // Eight is the length of " error: ", so "GetSong api status error: 404" becomes "404".
        text = text.substr(at + 8);
    }
    // 57 characters and three dots make 60. Escaping comes after the cut, so the cut cannot split
    // an escape.
    if (text.size() > 60) text = text.substr(0, 57) + "...";
    return scribe::Escaped(text);
}

// Shared by SessionRow and the tally in CheckService, which leaves out rows by this name; a
// different text in either place would make the session count in the verdict.
constexpr std::string_view kSessionStep = "session";

// Whether the service takes the stored session: "valid", "expired" (with
// why), "none" stored, "not checked" where no status call is known, or, as
// for routes, "no answer" and "gone".
// Which it is counts for nothing in the check's status: a visitor's run
// is as much a run.
CheckRow SessionRow(const Context& run, const ServiceSpec& service) {
    CheckRow row{std::string(kSessionStep),
                 "",
                 "none",
                 "no session stored: import one with -cookies FILE",
                 {}};
    if (service.session == nullptr || StoredSession(service, run.config).empty()) return row;
    if (service.session->check == nullptr) {
        row.outcome = "not checked";
        row.error = "no call known that tells";
        return row;
    }
    const auto start = std::chrono::steady_clock::now();
    auto checked = service.session->check(run);
    row.took = Since(start);
    if (checked) {
        row.outcome = "valid";
        // Here the error column carries what the status call said of a valid session, not a
        // failure.
        row.error = *checked;
        return row;
    }
    // A session the service refused is expired; a call that brought no
    // answer, or is gone, tells nothing of it.
    const kit::Failure kind = checked.error().kind;
    row.outcome = kind == kit::Failure::kRefused ? "expired"
                  : kind == kit::Failure::kGone  ? "gone"
                                                 : "no answer";
    row.error = checked.error().error.Text();
    return row;
}

}  // namespace

// Tells audio by its opening bytes alone; an empty or very short head is simply no match. The last
// test wants eleven set bits: FF FB passes, while the FF D8 that opens a JPEG fails, as D8 & E0 is
// C0.
bool LooksLikeAudio(std::string_view head) {
    const auto starts = [&](std::string_view magic) { return head.starts_with(magic); };
    if (starts("ID3") || starts("fLaC") || starts("OggS") || starts("MAC ") || starts("RIFF")) {
        return true;
    }
    if (head.size() >= 8 && head.substr(4, 4) == "ftyp") return true;  // M4A
    // An MPEG or AAC frame's sync word.
    return head.size() >= 2 && static_cast<unsigned char>(head[0]) == 0xFF &&
           (static_cast<unsigned char>(head[1]) & 0xE0) == 0xE0;
}

ServiceCheck CheckService(const Context& run, const ServiceSpec& service) {
    ServiceCheck check;
    check.rows.push_back(SessionRow(run, service));
    // A service without a check_song function and one that returns an empty id are treated alike:
    // the check ends after the session row, with healthy not set here.
    const std::string id = service.check_song ? service.check_song(run.services) : "";
    if (id.empty()) {
        check.rows.push_back({"song page",
                              "",
                              "not checked",
                              "no public song known: set its CHECK_SONG variable",
                              {}});
        return check;
    }
    const std::string playlist_id =
        service.check_playlist ? service.check_playlist(run.services) : "";
    kit::RouteProbe probe;
    // The same context as run but with the probe attached, so the routes tried while resolving are
    // reported to it. The probe is held by pointer and must outlive both resolve calls.
    const Context probed{run.settings, run.services, run.config, run.client,
                         run.terminal, run.progress, run.covers, &probe};
    const auto resolve = [&](PageKind kind, const std::string& page_id) {
        const auto start = std::chrono::steady_clock::now();
        auto tracks = service.resolve(probed, Page{service.service, kind, page_id});
        return std::pair{std::move(tracks), Since(start)};
    };
    auto [tracks, took] = resolve(PageKind::kSong, id);
    // Stays "not checked" without a playlist id, which does not count against the service; only
    // "refused" does.
    CheckRow playlist_row{"playlist page",
                          "",
                          "not checked",
                          "no public playlist known: set its CHECK_PLAYLIST variable",
                          {}};
    if (!playlist_id.empty()) {
        auto [listed, list_took] = resolve(PageKind::kPlaylist, playlist_id);
        const bool answers = listed && !listed->empty();
        playlist_row = {"playlist page " + playlist_id, "", answers ? "answers" : "refused",
                        !listed    ? listed.error().Text()
                        : !answers ? "no track"
                                   : "",
                        list_took};
    }
    for (kit::RouteReport& report : probe.Reports()) {
        check.rows.push_back({std::move(report.step), std::move(report.route),
                              std::move(report.outcome), std::move(report.error), report.took});
    }
    // Each step answers where one of its routes did.
    std::map<std::string, bool> steps;
    // Runs before the page and track rows are added, so only the session and route rows are here.
    // A step tried by two routes, one "refused" and one "answers", ends up true; a step seen for
    // both song and playlist is one entry.
    for (const CheckRow& row : check.rows) {
        if (row.step != kSessionStep) steps[row.step] |= row.outcome == "answers";
    }
    // With no routes reported the map is empty and all_of is true. The playlist outcome must be
    // read here, before its row is moved away below.
    const bool every_step =
        std::ranges::all_of(steps, [](const auto& step) { return step.second; }) &&
        playlist_row.outcome != "refused";
    // Points into the resolved tracks, which live until this function returns.
    const Track* playable = nullptr;
    if (tracks) {
        for (const Track& track : *tracks) {
            if (track.Playable && !track.DownloadURL.empty()) {
                playable = &track;
                break;
            }
        }
    }
    check.rows.push_back({"song page " + id, "", tracks && playable ? "answers" : "refused",
                          !tracks     ? tracks.error().Text()
                          : !playable ? "no track with an address"
                                      : "",
                          took});
    check.rows.push_back(std::move(playlist_row));
    if (!playable) return check;
    check.rows.push_back(TrackHead(run, *playable));
    // The last row is the TrackHead one just added, so health needs the steps, the playlist and
    // real audio bytes together.
    check.healthy = every_step && check.rows.back().outcome == "answers";
    return check;
}

std::string CheckTable(const std::vector<std::pair<const ServiceSpec*, ServiceCheck>>& checks) {
    std::string table = fmt::format("{:<9} {:<40} {:<20} {:<11} {:>7}  {}\n", "service", "step",
                                    "route", "outcome", "time", "error");
    for (const auto& [service, check] : checks) {
        for (const CheckRow& row : check.rows) {
            // Widths are minimums: a longer step pushes its line's later columns right. Five
            // digits and "ms" fill the seven of the time heading.
            table += fmt::format("{:<9} {:<40} {:<20} {:<11} {:>5}ms  {}\n", service->label,
                                 row.step, row.route.empty() ? "-" : row.route, row.outcome,
                                 row.took.count(), Short(row.error));
        }
    }
    return table;
}

}  // namespace tunegrab::provider
