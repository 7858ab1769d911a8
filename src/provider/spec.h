// What the run knows of a service: its names, the addresses of its pages,
// how a page of it becomes tracks, and its session. One of these lives in
// each service's folder; AllServices lists them.
#pragma once

#include <chrono>
#include <cstddef>
#include <span>
#include <string>
#include <string_view>
#include <vector>

#include "conf/config.h"
#include "conf/settings.h"
#include "kite/cookie_jar.h"
#include "provider/kit/outcome.h"
#include "provider/kit/session.h"
#include "provider/page.h"
#include "provider/provider.h"
#include "utils/error.h"

namespace tunegrab::provider {

struct Context;
struct ServiceSettings;

// The user's own session of a service: what makes it, where the
// configuration keeps it, and the service's own login where it has one.
struct SessionHook {
    kit::SessionCookies cookies;
    // The value of the service's variable (TUNEGRAB_QQ_COOKIE).
    const std::string& (*variable)(const ServiceSettings& settings);
    // Where the configuration keeps the session, where that is not under
    // the service's name (NetEase's, where stored files have it).
    std::vector<kite::Cookie> conf::Config::*stored_in = nullptr;
    // Whether the run must log in before the service's pages are asked
    // for, and the login; none: the service has no login of its own.
    bool (*needs_login)(const Context& run) = nullptr;
    Result<> (*login)(const Context& run) = nullptr;
    // How the user asks for that login ("-login qr").
    std::string_view login_flag = {};
    // Whether a login would give the songs the run could not have without
    // one: their reason is this text. A login is then offered on a
    // terminal, and the page asked again. Empty: never.
    std::string_view wanting_login = {};
    // Whether the stored session can be renewed, and its renewal, which
    // replaces the stored session where it works; none: it cannot be.
    bool (*renewable)(const std::vector<kite::Cookie>& stored) = nullptr;
    Result<> (*renew)(const Context& run) = nullptr;
    // Asks the service whether it takes the stored session now (-check):
    // what it says of the account where it does, why not where it does
    // not (refused: the session is not taken). None: no such call known.
    kit::Outcome<std::string> (*check)(const Context& run) = nullptr;
};

// The session of a service that needs no cookie in particular and has no
// login of its own: any cookie of its domains, or of its variable.
constexpr SessionHook CookieSession(std::span<const std::string_view> domains,
                                    std::string_view variable,
                                    const std::string& (*value)(const ServiceSettings&)) {
    return {.cookies = {.domains = domains, .needed = {}, .variable = variable, .bare_name = ""},
            .variable = value};
}

struct ServiceSpec {
    Service service;
    std::string_view name;   // as stored records know it: "qq"
    std::string_view label;  // the service's name for the user: "QQ Music"
    const std::string& (*web_host)(const ServiceSettings& settings);
    std::string_view forms;  // the page forms after the web host, for the user
    // The page of an address on its web host (or its share host).
    Result<Page> (*recognise)(std::string_view address);
    // The tracks of a page, each with its download addresses.
    Result<std::vector<Track>> (*resolve)(const Context& run, const Page& page);
    // Another host whose pages `recognise` reads (its share pages), where
    // there is one.
    std::string_view share_host = {};
    // The prefix of the codes users share as text ("kugou:<digits>"), which
    // `recognise` reads too, where the service has them.
    std::string_view code_prefix = {};
    // The host of the service's short links, where it has them, and their
    // recogniser: a short link's path says nothing of its own.
    const std::string& (*short_host)(const ServiceSettings& settings) = nullptr;
    Result<Page> (*recognise_short)(std::string_view address) = nullptr;
    const SessionHook* session = nullptr;  // none: no account to bring
    // The Origin and Referer every request to the service carries, where
    // its web API asks for them ("https://music.163.com"); none where null.
    std::string (*origin)(const ServiceSettings& settings) = nullptr;
    // Replaces the service's settings from the environment.
    void (*load_settings)(ServiceSettings& settings, const conf::EnvironmentLookup& lookup);
    // The id of the song page a health check resolves; empty: none.
    const std::string& (*check_song)(const ServiceSettings& settings) = nullptr;
    // The id of the playlist page it resolves too; empty: none.
    const std::string& (*check_playlist)(const ServiceSettings& settings) = nullptr;
};

// Every service, in the order in which hosts found at one position in an
// address are tried: NetEase, QQ Music, Migu, Kugou, Kuwo.
std::span<const ServiceSpec* const> AllServices();

// The `ServiceSpec` of the service.
const ServiceSpec& SpecOf(Service service);

// The service's stored session (no cookies: none), and its replacement.
const std::vector<kite::Cookie>& StoredSession(const ServiceSpec& service,
                                               const conf::Config& config);
void StoreSession(const ServiceSpec& service, conf::Config& config,
                  std::vector<kite::Cookie> cookies);

}  // namespace tunegrab::provider
