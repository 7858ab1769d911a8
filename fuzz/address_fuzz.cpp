// Any text as a music address: the dispatch and each service's parser answer
// with a request or an error.
#include "fuzz/fuzz_input.h"
#include "handler/parse.h"
#include "provider/kugou/parse.h"
#include "provider/kuwo/parse.h"
#include "provider/migu/parse.h"
#include "provider/netease/parse.h"
#include "provider/qq/parse.h"

using namespace tunegrab;

extern "C" int LLVMFuzzerInitialize(int*, char***) {
    fuzz::QuietLogs();
    return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    static const conf::Settings settings;
    const std::string_view address = fuzz::Text(data, size);
    (void)handler::Parse(settings, address);
    for (const auto parse :
         {provider::netease::parseNetEase, provider::qq::parseQQ, provider::migu::parseMigu,
          provider::migu::parseMiguShortLink, provider::kugou::parseKugou,
          provider::kugou::parseKugouShortLink, provider::kuwo::parseKuwo}) {
        auto request = parse(address);
        // A request is built only for an address of that service's kind.
        FUZZ_CHECK(!request || *request != nullptr);
    }
    return 0;
}
