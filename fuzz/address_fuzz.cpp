// Any text as a music address, a batch file of them, or a command line
// (its arguments split at NULs): the dispatch and each service's parser
// answer with a request or an error, the batch file with addresses, the
// flag parser with its flags or a reason.
#include "conf/flags.h"
#include "fuzz/fuzz_input.h"
#include "handler/batch.h"
#include "handler/parse.h"
#include "provider/spec.h"
#include "scribe/scribe.h"
#include "utils/utf8.h"

using namespace tunegrab;

extern "C" int LLVMFuzzerInitialize(int*, char***) {
    fuzz::QuietLogs();
    return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    static const provider::ServiceSettings settings;
    const std::string_view address = fuzz::Text(data, size);
    (void)handler::Parse(settings, address);
    for (const provider::ServiceSpec* spec : provider::AllServices()) {
        // A page is only ever of the service that recognised it.
        for (const auto recognise : {spec->recognise, spec->recognise_short}) {
            if (recognise == nullptr) continue;
            auto page = recognise(address);
            FUZZ_CHECK(!page || page->service == spec->service);
        }
    }

    // Shown on a terminal, any text is one line of valid UTF-8 without a
    // control character.
    const std::string shown = scribe::Escaped(address);
    FUZZ_CHECK(utils::IsValidUtf8(shown));
    for (const char c : shown) {
        FUZZ_CHECK(static_cast<unsigned char>(c) >= 0x20 && c != 0x7F);
    }

    for (const std::string& listed : handler::BatchAddresses(address)) {
        FUZZ_CHECK(!listed.empty() && listed.front() != '#' &&
                   listed.find('\n') == std::string::npos);
        (void)handler::Parse(settings, listed);
    }

    std::vector<std::string> arguments(1);
    for (const char c : address) {
        if (c == '\0') {
            arguments.emplace_back();
        } else {
            arguments.back() += c;
        }
    }
    if (auto line = conf::ParseCommandLine(arguments)) {
        FUZZ_CHECK(line->positional.size() == line->after_boolean.size());
        FUZZ_CHECK(line->flags.login.empty() || line->flags.login == "phone" ||
                   line->flags.login == "qr");
    } else {
        (void)conf::WrapListing(line.error().usage, static_cast<int>(size % 100));
    }
    return 0;
}
