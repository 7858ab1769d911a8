// The run sequence: music addresses from the command line to files on disk.
#include <malloc.h>
#include <unistd.h>

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <filesystem>
#include <memory>
#include <optional>
#include <set>
#include <string>
#include <vector>

#include "conf/config.h"
#include "conf/flags.h"
#include "conf/settings.h"
#include "handler/batch.h"
#include "handler/down.h"
#include "handler/parse.h"
#include "handler/report.h"
#include "provider/check.h"
#include "provider/client.h"
#include "provider/context.h"
#include "provider/service_settings.h"
#include "provider/sessions.h"
#include "provider/spec.h"
#include "scribe/scribe.h"
#include "terminal/console.h"
#include "terminal/overall_progress.h"
#include "terminal/progress_bar.h"
#include "terminal/prompt.h"
#include "utils/interrupt.h"
#include "utils/redact.h"

using namespace tunegrab;

namespace {

struct Recognised {
    std::string address;
    provider::Page page;
};

// Every address recognised before anything is sent, so that a slip in the
// tenth is not found after nine downloads. A single address that is not
// recognised ends the run as fatal; among several, each one that is not is
// reported, and there is nothing to run.
std::optional<std::vector<Recognised>> Recognise(const provider::ServiceSettings& services,
                                                 const conf::CommandLine& command_line,
                                                 const std::vector<std::string>& addresses) {
    std::vector<Recognised> recognised;
    std::size_t rejected = 0;
    for (std::size_t i = 0; i < addresses.size(); ++i) {
        const std::string& address = addresses[i];
        scribe::Debug("Parse music address");
        auto page = handler::Parse(services, address);
        if (page) {
            recognised.push_back({address, std::move(*page)});
            continue;
        }
        // "-lyrics false" gives "false" as an address.
        const std::string flag =
            i < command_line.after_boolean.size() ? command_line.after_boolean[i] : "";
        const std::string hint =
            !flag.empty() && (address == "true" || address == "false")
                ? fmt::format("\"{0}\" after -{1} is taken as an address: write -{1}={0}", address,
                              flag)
                : handler::AddressHint(services, address);
        if (addresses.size() == 1) scribe::FatalLines({page.error().Text(), hint});
        scribe::Errorf("{}: {}", address, page.error().Text());
        scribe::Error(hint);
        ++rejected;
    }
    if (rejected > 0) {
        scribe::Errorf("{} of {} addresses are not recognised; nothing was downloaded", rejected,
                       addresses.size());
        return std::nullopt;
    }
    return recognised;
}

// Logs in where the service needs it, stores the configuration, and asks
// the service for the address's tracks. With a single address a failure is
// fatal, as it always was; among several it is told, and the next goes on.
std::optional<std::vector<provider::Track>> TracksOf(const provider::Context& run,
                                                     const Recognised& recognised, bool alone,
                                                     handler::Report& report,
                                                     std::set<provider::Service>& renewals) {
    const auto failed = [&](const Error& error) -> std::optional<std::vector<provider::Track>> {
        if (alone) scribe::Fatal(error);
        scribe::Error(error);
        report.AddressFailed(recognised.address, error);
        return std::nullopt;
    };
    const provider::ServiceSpec& service = provider::SpecOf(recognised.page.service);
    // A session about to expire is renewed once a run, where it can be.
    if (renewals.insert(service.service).second) {
        provider::RenewIfDue(run, service, std::chrono::system_clock::now());
    }
    if (service.session && service.session->needs_login && service.session->needs_login(run)) {
        scribe::Info("Unauthorized, please login");
        if (auto logged_in = service.session->login(run); !logged_in) {
            if (alone) scribe::Fatalf("Login failed: {}", logged_in.error().Text());
            return failed(Wrap(logged_in.error(), "Login failed: {}", logged_in.error()));
        }
        scribe::Info("Login successful");
    }
    if (auto saved = run.config.Save(); !saved) {
        scribe::Errorf("Save config failed: {}", saved.error().Text());
    }
    auto tracks = service.resolve(run, recognised.page);
    if (!tracks) return failed(tracks.error());
    // Songs a login would give: it is offered where someone can answer, and
    // the page asked again with it. Without one, they stay with their reason.
    const std::string_view wanting = service.session ? service.session->wanting_login : "";
    const auto songs = wanting.empty() ? 0 : std::ranges::count_if(*tracks, [&](const auto& track) {
        return track.UnavailableReason == wanting;
    });
    if (songs > 0 && service.session->login && run.terminal.Interactive()) {
        scribe::Infof("{} {} a {} login", songs, songs == 1 ? "song needs" : "songs need",
                      service.label);
        if (auto logged_in = service.session->login(run); !logged_in) {
            scribe::Warnf("Login failed: {}", logged_in.error().Text());
            return std::move(*tracks);
        }
        scribe::Info("Login successful");
        if (auto saved = run.config.Save(); !saved) {
            scribe::Errorf("Save config failed: {}", saved.error().Text());
        }
        auto again = service.resolve(run, recognised.page);
        if (!again) return failed(again.error());
        return std::move(*again);
    }
    return std::move(*tracks);
}

// -sessions: what tunegrab.json of the working directory holds of each
// service's session, never a value; nothing else is done.
// -check [SERVICE]: each service's routes (or the named one's) tried with
// its known public song, as a table; 0 where every service has an
// answering route for every step. The stored sessions are used, nothing is
// stored or saved.
int Check(const conf::Settings& settings, const provider::ServiceSettings& services,
          const std::vector<std::string>& named) {
    std::vector<const provider::ServiceSpec*> asked;
    for (const provider::ServiceSpec* service : provider::AllServices()) {
        if (named.empty() || std::ranges::find(named, service->name) != named.end()) {
            asked.push_back(service);
        }
    }
    if (asked.empty() || named.size() > 1) {
        std::fprintf(stderr, "-check takes one service of netease, qq, migu, kugou, kuwo\n");
        return 2;
    }
    conf::Config config;
    if (std::filesystem::exists("tunegrab.json")) (void)conf::Load(config, "tunegrab.json");
    // The best files are asked for, so that the calls of every level are
    // tried, not only the standard one's.
    config.Quality = conf::Quality::kHires;
    provider::SharedClient client(settings, services, config,
                                  provider::NewRunClient(settings, config),
                                  [&] { return provider::NewRunClient(settings, config); });
    terminal::StandardTerminal prompts;
    fetch::NoProgress progress;
    fetch::Covers covers;
    const provider::Context run{settings, services, config, client,
                                prompts,  progress, covers, nullptr};
    std::vector<std::pair<const provider::ServiceSpec*, provider::ServiceCheck>> checks;
    bool healthy = true;
    for (const provider::ServiceSpec* service : asked) {
        checks.emplace_back(service, provider::CheckService(run, *service));
        healthy = healthy && checks.back().second.healthy;
    }
    std::fputs(provider::CheckTable(checks).c_str(), stdout);
    return healthy ? 0 : 1;
}

// The run's configuration, with the sessions of -cookies FILE (or of the
// services' variables) in place of the stored ones before anything is
// sent; the run ends where either fails. How many sessions were replaced.
std::size_t Configure(conf::Config& config, const provider::ServiceSettings& services,
                      const conf::Flags& flags) {
    if (auto initialised = conf::Init(config, flags); !initialised) {
        scribe::Fatal(initialised.error());
    }
    auto imported = provider::ImportSessions(services, config, flags.cookies_file,
                                             std::chrono::system_clock::now());
    if (!imported) scribe::Fatalf("Import of the sessions failed: {}", imported.error().Text());
    return *imported;
}

// -cookies FILE alone: the sessions it holds stored in tunegrab.json, a
// line a service; the run ends (status 1) where it holds none or the file
// cannot be saved.
void StoreImportedSessions(const provider::ServiceSettings& services, const conf::Flags& flags) {
    conf::Config config;
    Configure(config, services, flags);
    if (auto saved = config.Save(); !saved) {
        scribe::Fatalf("Save config failed: {}", saved.error().Text());
    }
}

int ListSessions() {
    conf::Config config;
    if (std::filesystem::exists("tunegrab.json")) {
        if (auto loaded = conf::Load(config, "tunegrab.json"); !loaded) {
            std::fprintf(stderr, "tunegrab.json: %s\n",
                         scribe::Escaped(loaded.error().Text()).c_str());
            return 1;
        }
    }
    std::fputs(provider::ListSessions(config, std::chrono::system_clock::now()).c_str(), stdout);
    return 0;
}

void Download(const provider::Context& run, terminal::Console& console,
              std::vector<provider::Track>& tracks, handler::Report& report) {
    if (run.config.ConcurrentDownloadTasksCount > 1) {
        terminal::OverallProgress overall(console, tracks.size());
        handler::ConcurrentDownload(run, tracks, run.config.ConcurrentDownloadTasksCount, overall,
                                    report);
    } else {
        handler::SingleDownload(run, tracks, report);
    }
}

// -retry-failed: the tracks that tunegrab.log lists, downloaded again; an
// imported session is stored first, as a page's run stores it.
int RetryFailed(const provider::Context& run, terminal::Console& console, handler::Report& report,
                bool session_imported) {
    const std::string& workspace = run.config.Workspace;
    if (!std::filesystem::exists(std::filesystem::path(workspace) / "tunegrab.log")) {
        scribe::Info("nothing to retry: there is no tunegrab.log here");
        return 0;
    }
    auto failed = handler::FailedTracks(workspace);
    if (!failed) scribe::Fatalf("Retry failed downloads: {}", failed.error().Text());
    if (failed->empty()) {
        scribe::Warn("tunegrab.log lists no track to download again");
        return 0;
    }
    if (session_imported) {
        if (auto saved = run.config.Save(); !saved) {
            scribe::Errorf("Save config failed: {}", saved.error().Text());
        }
    }
    report.BeginAddress("tunegrab.log", failed->size());
    Download(run, console, *failed, report);
    report.Print();
    return 0;
}

}  // namespace

int main(int argc, char** argv) {
    // Four heaps for all the threads, not one each: one arena a thread
    // would hold more than a run of 16 downloads needs in all, while a
    // single one has every thread wait at its lock (a run of 1,000 small
    // tracks spent half its processor time there: 3.2 s against 1.8 s with
    // four, for 0.7 MiB more at its peak; eight save little more).
    mallopt(M_ARENA_MAX, 4);
    if (auto handled = utils::ExitCleanlyOnInterrupt(); !handled) {
        std::fprintf(stderr, "%s\n", handled.error().Text().c_str());
        return 1;
    }
    // Log lines and progress bars share standard error without cutting
    // into each other.
    terminal::Console& console = terminal::Console::StandardError();
    scribe::Default().SetOutput(console);
    scribe::Default().SetMasker(&utils::Redacted);

    const conf::Settings settings = conf::SettingsFromEnvironment();
    const provider::ServiceSettings services =
        provider::LoadServiceSettings(conf::ProcessEnvironment);
    auto command_line = conf::ParseCommandLine(std::vector<std::string>(argv + 1, argv + argc),
                                               "\n" + handler::AddressForms(services));
    if (!command_line) {
        const conf::FlagFailure& failure = command_line.error();
        // Asked for, the listing is the answer: it goes where a pager reads.
        if (failure.help) {
            std::fputs(conf::WrapListing(failure.usage, terminal::Columns(STDOUT_FILENO)).c_str(),
                       stdout);
            return 0;
        }
        std::fprintf(stderr, "%s\n", scribe::Escaped(failure.problem).c_str());
        std::fputs(conf::WrapListing(failure.usage, terminal::Columns(STDERR_FILENO)).c_str(),
                   stderr);
        return 2;
    }
    const conf::Flags& flags = command_line->flags;
    // An import that is all the run asks for (or that comes with -sessions
    // or -check) is stored at once; with an address, it is stored as the
    // run goes.
    const bool nothing_to_download =
        command_line->positional.empty() && flags.batch_file.empty() && !flags.retry_failed;
    if (!flags.cookies_file.empty() && (flags.sessions || flags.check || nothing_to_download)) {
        StoreImportedSessions(services, flags);
        if (!flags.sessions && !flags.check) return 0;
    }
    if (flags.sessions) return ListSessions();
    if (flags.check) return Check(settings, services, command_line->positional);
    if (flags.version) {
        std::printf("tunegrab %s\n", TUNEGRAB_VERSION);
        return 0;
    }
    std::vector<std::string> addresses = command_line->positional;
    if (!flags.batch_file.empty()) {
        auto listed = handler::ReadBatchFile(flags.batch_file);
        if (!listed) {
            std::fprintf(stderr, "-a %s: %s\n", scribe::Escaped(flags.batch_file).c_str(),
                         scribe::Escaped(listed.error().Text()).c_str());
            return 2;
        }
        addresses.insert(addresses.end(), listed->begin(), listed->end());
    }

    conf::Config config;
    const std::size_t imported = Configure(config, services, flags);

    provider::SharedClient client(settings, services, config,
                                  provider::NewRunClient(settings, config),
                                  [&] { return provider::NewRunClient(settings, config); });
    terminal::StandardTerminal prompts;
    terminal::BarProgress bars(console);
    fetch::Covers covers;
    const provider::Context run{settings, services, config, client, prompts, bars, covers, nullptr};

    const bool retry_failed = flags.retry_failed;
    handler::Report report(config.Workspace,
                           retry_failed ? handler::EarlierLog::Remove : handler::EarlierLog::Keep);
    // Ctrl-C says how far the run got, below the progress line, so that the
    // shell's prompt does not land on it.
    const auto interrupted = utils::OnInterrupt([&report, &console] {
        const std::size_t known = report.KnownTracks();
        console.Close(
            known == 0
                ? "interrupted before any track was downloaded; run the same command again\n"
                : fmt::format("interrupted: {} of {} tracks done; run the same command again to "
                              "continue\n",
                              report.SettledTracks(), known));
    });

    // -login SERVICE: that service's login from the terminal, stored at
    // once; on its own, it is all the run does.
    if (const auto named = provider::ServiceNamed(flags.login)) {
        const provider::ServiceSpec& service = provider::SpecOf(*named);
        if (service.session != nullptr && service.session->login != nullptr) {
            if (auto logged_in = service.session->login(run); !logged_in) {
                scribe::Fatalf("Login failed: {}", logged_in.error().Text());
            }
            scribe::Info("Login successful");
            if (auto saved = config.Save(); !saved) {
                scribe::Fatalf("Save config failed: {}", saved.error().Text());
            }
            if (addresses.empty() && !retry_failed) return 0;
        }
    }
    if (retry_failed) return RetryFailed(run, console, report, imported > 0);

    if (addresses.empty()) scribe::Fatal("Missing music address");
    auto pages = Recognise(services, *command_line, addresses);
    if (!pages) return 2;
    const bool alone = pages->size() == 1;
    std::set<provider::Service> renewals;
    for (Recognised& page : *pages) {
        auto tracks = TracksOf(run, page, alone, report, renewals);
        if (!tracks) continue;
        if (tracks->empty()) {
            scribe::Warn("no tracks found for this address");
            if (alone) return 0;
            report.AddressEmpty(page.address);
            continue;
        }
        report.BeginAddress(page.address, tracks->size());
        Download(run, console, *tracks, report);
    }
    report.Print();
    return report.AnyAddressFailed() ? 1 : 0;
}
