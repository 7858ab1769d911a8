#include "conf/flags.h"

namespace tunegrab::conf {

std::expected<CommandLine, FlagFailure> ParseCommandLine(
    const std::vector<std::string>& arguments) {
    CommandLine line;
    FlagSet flag_set("tunegrab [flags] <music address>");
    flag_set.Bool("v", &line.flags.verbose, "debug mode");
    flag_set.Bool("f", &line.flags.overwrite, "overwrite already downloaded music");
    flag_set.Int("n", &line.flags.tasks_count, "concurrent download tasks count, max 16");

    auto positional = flag_set.Parse(arguments);
    if (!positional) return std::unexpected(positional.error());
    line.positional = std::move(*positional);
    return line;
}

}  // namespace tunegrab::conf
