/*
 * Turns a web address into a Page: the pattern captures a form word and an id, and the word is
 * looked up in the caller's table of forms.
 */
#include "provider/kit/recognise.h"

#include <fmt/format.h>

#include <string>

#include "scribe/scribe.h"

namespace tunegrab::provider::kit {

Error InvalidAddress(Service service) {
    return Error(fmt::format("invalid {} music address", ServiceName(service)));
}

Result<Page> RecognisePage(std::string_view address, Service service, const RE2& pattern,
                           std::span<const PageForm> forms) {
    scribe::Debugf("Use {} music parser", ServiceName(service));
    std::string text, id;
    if (RE2::PartialMatch(re2::StringPiece(address.data(), address.size()), pattern, &text, &id)) {
        // Forms are compared exactly, case included, and the first equal entry wins; a matched
        // address whose form is not in the table gets the same error as one that does not match.
        for (const PageForm& form : forms) {
            if (form.text == text) return Page{service, form.kind, std::move(id), form.id};
        }
    }
    return std::unexpected(InvalidAddress(service));
}

}  // namespace tunegrab::provider::kit
