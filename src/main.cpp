// The run sequence: one music address from the command line to files on disk.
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
#include "scribe/scribe.h"
#include "terminal/console.h"
#include "terminal/progress_bar.h"
#include "terminal/prompt.h"
#include "utils/interrupt.h"

using namespace tunegrab;

int main(int argc, char** argv) {
    utils::ExitCleanlyOnInterrupt();
    // Log lines and progress bars share standard error without cutting
    // into each other.
    terminal::Console& console = terminal::Console::StandardError();
    scribe::Default().SetOutput(console);

    auto command_line = conf::ParseCommandLine(std::vector<std::string>(argv + 1, argv + argc));
    if (!command_line) {
        const conf::FlagFailure& failure = command_line.error();
        if (!failure.problem.empty()) std::fprintf(stderr, "%s\n", failure.problem.c_str());
        std::fputs(failure.usage.c_str(), stderr);
        return 2;
    }

    const conf::Settings settings = conf::SettingsFromEnvironment();
    conf::Config config;
    if (auto initialised = conf::Init(config, command_line->flags); !initialised) {
        scribe::Fatal(initialised.error());
    }
    if (command_line->positional.empty()) scribe::Fatal("Missing music address");
    const std::string& address = command_line->positional.front();

    provider::SharedClient client(settings, config);
    terminal::StandardTerminal prompts;
    terminal::BarProgress bars(console);
    const provider::Context run{settings, config, client, prompts, bars};

    scribe::Debug("Parse music address");
    auto request = handler::Parse(settings, address);
    if (!request) scribe::Fatal(request.error());

    if ((*request)->RequireLogin(run)) {
        scribe::Info("Unauthorized, please login");
        if (auto logged_in = (*request)->Login(run); !logged_in) {
            scribe::Fatalf("Login failed: %s", logged_in.error().Text());
        }
        scribe::Info("Login successful");
    }

    if (auto saved = config.Save(); !saved) {
        scribe::Errorf("Save config failed: %s", saved.error().Text());
    }

    if (auto fetched = (*request)->Do(run); !fetched) scribe::Fatal(fetched.error());
    auto tracks = (*request)->Prepare(run);
    if (!tracks) scribe::Fatal(tracks.error());
    if (tracks->empty()) return 0;

    if (config.ConcurrentDownloadTasksCount > 1) {
        handler::ConcurrentDownload(run, *tracks, config.ConcurrentDownloadTasksCount);
    } else {
        handler::SingleDownload(run, *tracks);
    }
    return 0;
}
