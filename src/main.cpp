// The run sequence: one music address from the command line to files on disk.
#include <malloc.h>

#include <chrono>
#include <cstdio>
#include <string>
#include <vector>

#include "conf/config.h"
#include "conf/flags.h"
#include "conf/settings.h"
#include "handler/down.h"
#include "handler/parse.h"
#include "provider/client.h"
#include "provider/context.h"
#include "provider/netease/login.h"
#include "scribe/scribe.h"
#include "terminal/console.h"
#include "terminal/overall_progress.h"
#include "terminal/progress_bar.h"
#include "terminal/prompt.h"
#include "utils/interrupt.h"

using namespace tunegrab;

int main(int argc, char** argv) {
    // The heap's memory is shared by every thread rather than each thread
    // keeping what it freed: the download threads allocate little, and one
    // arena each would hold more than a run of 16 downloads needs in all.
    mallopt(M_ARENA_MAX, 1);
    utils::ExitCleanlyOnInterrupt();
    // Log lines and progress bars share standard error without cutting
    // into each other.
    terminal::Console& console = terminal::Console::StandardError();
    scribe::Default().SetOutput(console);

    const conf::Settings settings = conf::SettingsFromEnvironment();
    auto command_line = conf::ParseCommandLine(std::vector<std::string>(argv + 1, argv + argc),
                                               "\n" + handler::AddressForms(settings));
    if (!command_line) {
        const conf::FlagFailure& failure = command_line.error();
        if (!failure.problem.empty()) {
            std::fprintf(stderr, "%s\n", scribe::Escaped(failure.problem).c_str());
        }
        std::fputs(failure.usage.c_str(), stderr);
        return 2;
    }
    if (command_line->flags.version) {
        std::printf("tunegrab %s\n", TUNEGRAB_VERSION);
        return 0;
    }

    conf::Config config;
    if (auto initialised = conf::Init(config, command_line->flags); !initialised) {
        scribe::Fatal(initialised.error());
    }

    // A session from a browser replaces the stored one before anything is sent.
    auto imported = provider::netease::ImportSession(
        settings, config, command_line->flags.cookies_file, std::chrono::system_clock::now());
    if (!imported)
        scribe::Fatalf("Import of the NetEase session failed: %s", imported.error().Text());
    if (*imported > 0) scribe::Infof("Imported %zu NetEase cookies", *imported);

    provider::SharedClient client(settings, config, provider::NewRunClient(settings, config));
    terminal::StandardTerminal prompts;
    terminal::BarProgress bars(console);
    provider::Covers covers;
    const provider::Context run{settings, config, client, prompts, bars, covers};

    const auto save_config = [&config] {
        if (auto saved = config.Save(); !saved) {
            scribe::Errorf("Save config failed: %s", saved.error().Text());
        }
    };

    std::vector<provider::MP3> tracks;
    handler::EarlierLog earlier = handler::EarlierLog::Keep;
    if (command_line->flags.retry_failed) {
        auto failed = handler::FailedTracks(config.Workspace);
        if (!failed) scribe::Fatalf("Retry failed downloads: %s", failed.error().Text());
        if (failed->empty()) {
            scribe::Warn("tunegrab.log lists no track to download again");
            return 0;
        }
        tracks = std::move(*failed);
        // The log is this run's to rewrite: what still fails, or nothing.
        earlier = handler::EarlierLog::Remove;
        if (*imported > 0) save_config();
    } else {
        if (command_line->positional.empty()) scribe::Fatal("Missing music address");
        const std::string& address = command_line->positional.front();

        scribe::Debug("Parse music address");
        auto request = handler::Parse(settings, address);
        if (!request) {
            scribe::FatalLines({request.error().Text(), handler::AddressHint(settings, address)});
        }

        if ((*request)->RequireLogin(run)) {
            scribe::Info("Unauthorized, please login");
            if (auto logged_in = (*request)->Login(run); !logged_in) {
                scribe::Fatalf("Login failed: %s", logged_in.error().Text());
            }
            scribe::Info("Login successful");
        }

        save_config();

        if (auto fetched = (*request)->Do(run); !fetched) scribe::Fatal(fetched.error());
        auto prepared = (*request)->Prepare(run);
        if (!prepared) scribe::Fatal(prepared.error());
        tracks = std::move(*prepared);
    }
    if (tracks.empty()) {
        scribe::Warn("no tracks found for this address");
        return 0;
    }

    if (config.ConcurrentDownloadTasksCount > 1) {
        terminal::OverallProgress overall(console, tracks.size());
        handler::ConcurrentDownload(run, tracks, config.ConcurrentDownloadTasksCount, overall,
                                    earlier);
    } else {
        handler::SingleDownload(run, tracks, earlier);
    }
    return 0;
}
