// Any text as a music address: the dispatch and each service's parser answer
// with a request or an error.
#include "fuzz/fuzz_input.h"
#include "handler/parse.h"

using namespace tunegrab;

extern "C" int LLVMFuzzerInitialize(int*, char***) {
    fuzz::QuietLogs();
    return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    const std::string_view address = fuzz::Text(data, size);
    (void)handler::Parse(address);
    for (const auto parse : {handler::parseNetEase, handler::parseQQ, handler::parseMigu,
                             handler::parseKugou, handler::parseKuwo}) {
        auto request = parse(address);
        // A request is built only for an address of that service's kind.
        FUZZ_CHECK(!request || *request != nullptr);
    }
    return 0;
}
