// The run's configuration: the stored sessions of the services (the only
// part kept in tunegrab.json) and the workspace values taken from the
// command line and the working directory.
#pragma once

#include <array>
#include <chrono>
#include <optional>
#include <string>
#include <string_view>
#include <tuple>
#include <type_traits>
#include <vector>

#include "conf/cookie_record.h"
#include "conf/flags.h"
#include "conf/quality.h"
#include "kite/cookie.h"
#include "utils/error.h"
#include "utils/json_record.h"

namespace tunegrab::conf {

// The stored session of a service other than NetEase, whose cookies keep
// their place under "cookies", where stored files have always had them.
struct StoredSession {
    std::string Service;  // the service's stored name: "qq"
    std::vector<kite::Cookie> Cookies;

    friend constexpr auto JsonFields(std::type_identity<StoredSession>) {
        return std::tuple{utils::JsonField("service", &StoredSession::Service),
                          utils::JsonField("cookies", &StoredSession::Cookies)};
    }
};

struct Config {
    std::vector<kite::Cookie> Cookies;    // NetEase's session
    std::vector<StoredSession> Sessions;  // the other services', one each
    // What this configuration's QR logins present as their device (made on
    // the first one): the service keeps one device to one login chain.
    std::string DeviceId;
    std::string Workspace;    // the working directory at start
    std::string DownloadDir;  // downloads/ in the workspace, or in the directory of -o
    bool DownloadOverwrite = false;
    bool DownloadPreviews = false;  // save trial clips, under names that say so
    bool Lyrics = true;             // fetch, embed and save lyrics where the service has them
    // The quality asked for: one of kQualities.
    conf::Quality Quality = conf::Quality::kStandard;
    // "phone" or "qr"; empty where none was asked for: how to import a
    // browser's session is said, then a QR code shown.
    std::string LoginMethod;
    int ConcurrentDownloadTasksCount = 0;  // 1: serial; 2 to 16: concurrent
    int Retries = 0;                       // further attempts of a request after a passing failure

    // Writes the cookies to the file that Init located, replacing it whole:
    // readers see the old or the new content, never a part, and the file is
    // readable by its owner only. A file that already is exactly that is
    // left as it is.
    Result<> Save() const;

    // The stored cookies of the service other than NetEase (by its stored
    // name); none where it has no session.
    const std::vector<kite::Cookie>& SessionOf(std::string_view service) const;
    // Replaces them; no cookies forget the session.
    void StoreSession(std::string_view service, std::vector<kite::Cookie> cookies);

    // Only the sessions are stored; the rest always comes from the run.
    friend constexpr auto JsonFields(std::type_identity<Config>) {
        return std::tuple{utils::JsonFieldOmitEmpty("cookies", &Config::Cookies),
                          utils::JsonFieldOmitEmpty("sessions", &Config::Sessions),
                          utils::JsonFieldOmitEmpty("deviceId", &Config::DeviceId)};
    }

private:
    friend Result<> Init(Config& config, const Flags& flags);
    friend Result<> Load(Config& config, const std::string& path);
    std::string file_path_;
    // The file's bytes as they were read, when they were a configuration.
    std::optional<std::string> loaded_;
    // Why the file must not be replaced: it is damaged and could not be
    // kept aside, so writing over it would lose it, or it is no regular
    // file (a FIFO, a device) that the user put there.
    std::optional<Error> keep_file_;
};

// Applies the flags, locates the workspace, loads tunegrab.json from it and
// creates the downloads directory.
Result<> Init(Config& config, const Flags& flags);

// Decodes the file into the configuration (see DecodeConfig).
Result<> Load(Config& config, const std::string& path);

// Decodes a configuration file's content; whatever could be decoded stays.
// null is the empty configuration; content that is not valid UTF-8, not a
// JSON object, more than one JSON value, or an object with members but
// without "cookies" or "sessions" is not a configuration and fails.
Result<> DecodeConfig(std::string_view content, Config& config);

// Moves a damaged configuration file out of the way, beside it as
// NAME.bad-<UTC time> (mode 600, a counter added where that name is taken),
// and gives the name it now has.
Result<std::string> KeepAside(const std::string& path, std::chrono::system_clock::time_point now);

}  // namespace tunegrab::conf
