#include "provider/kit/recognise.h"

#include "scribe/scribe.h"

namespace tunegrab::provider::kit {

Result<std::unique_ptr<MusicRequest>> RecognisePage(std::string_view address,
                                                    std::string_view service, const RE2& pattern,
                                                    std::span<const PageKind> kinds) {
    scribe::Debugf("Use %s music parser", service);
    std::string kind, id;
    if (RE2::PartialMatch(re2::StringPiece(address.data(), address.size()), pattern, &kind, &id)) {
        for (const PageKind& page : kinds) {
            if (page.kind == kind) return page.make(page.param, id);
        }
    }
    return std::unexpected(Error(fmt::format("invalid {} music address", service)));
}

}  // namespace tunegrab::provider::kit
