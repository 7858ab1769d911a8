#include "conf/flags.h"

#include <fmt/format.h>

#include <algorithm>

#include "conf/quality.h"
#include "utils/ascii.h"

namespace tunegrab::conf {

std::expected<CommandLine, FlagFailure> ParseCommandLine(const std::vector<std::string>& arguments,
                                                         std::string epilogue) {
    CommandLine line;
    FlagSet flag_set("tunegrab [flags] <music address>...");
    flag_set.Bool("v", &line.flags.verbose, "debug mode");
    flag_set.Bool("f", &line.flags.overwrite, "overwrite already downloaded music");
    flag_set.Int("n", &line.flags.tasks_count, "concurrent download tasks count, max 16");
    flag_set.Int("retries", &line.flags.retries,
                 "further attempts of a request that failed for a passing reason, 0 for none");
    flag_set.String("o", &line.flags.output_dir,
                    "directory to put downloads/ in, instead of the current one");
    flag_set.Bool("retry-failed", &line.flags.retry_failed,
                  "download again the tracks that tunegrab.log lists, no address needed");
    flag_set.Bool("version", &line.flags.version, "print the version and exit");
    flag_set.String("login", &line.flags.login,
                    "how to log in to NetEase when a login is needed: qr or phone; unset, how to "
                    "import a browser's session is said, then a QR code is shown; kugou: log in "
                    "to Kugou with a QR code");
    flag_set.String("quality", &line.flags.quality,
                    "standard, higher, exhigh, lossless or hires (NetEase; the others give their "
                    "best), where the service offers it");
    flag_set.Bool("preview", &line.flags.preview,
                  "save a song that is offered only as a preview clip, as \"... (preview).mp3\"");
    flag_set.Bool("lyrics", &line.flags.lyrics,
                  "save lyrics beside each song and in it, where the service has them");
    flag_set.String("cookies", &line.flags.cookies_file,
                    "a browser's cookies.txt export: the session of every service it holds is "
                    "stored (on its own, or before the run's addresses)");
    flag_set.Bool("check", &line.flags.check,
                  "check which route of each service (or of the one named after it: netease, qq, "
                  "migu, kugou, kuwo) answers now, and exit");
    flag_set.Bool("sessions", &line.flags.sessions,
                  "list the stored session of each service (cookie names, expiry) and exit");
    flag_set.String(
        "a", &line.flags.batch_file,
        "a file of music addresses, one per line (# comments), or - for standard input");
    flag_set.String("batch-file", &line.flags.batch_file, "the same as -a");
    flag_set.SetEpilogue(std::move(epilogue));

    auto operands = flag_set.Parse(arguments);
    if (!operands) return std::unexpected(operands.error());
    line.positional = std::move(operands->words);
    line.after_boolean = std::move(operands->after_boolean);

    line.flags.quality = utils::AsciiLower(line.flags.quality);
    if (!QualityNamed(line.flags.quality)) {
        return std::unexpected(FlagFailure{
            fmt::format("invalid value \"{}\" for flag -quality: standard, higher, exhigh, "
                        "lossless or hires",
                        line.flags.quality),
            flag_set.Usage()});
    }
    line.flags.login = utils::AsciiLower(line.flags.login);
    if (!line.flags.login.empty() && line.flags.login != "phone" && line.flags.login != "qr" &&
        line.flags.login != "kugou") {
        return std::unexpected(
            FlagFailure{fmt::format("invalid value \"{}\" for flag -login: phone, qr or kugou",
                                    line.flags.login),
                        flag_set.Usage()});
    }
    return line;
}

}  // namespace tunegrab::conf
