// Recognising a service's page addresses from a table: the pattern's first
// group names the form of page, its second the id, and each form says what
// kind of page it is and what its id names.
#pragma once

#include <re2/re2.h>

#include <span>
#include <string_view>

#include "provider/page.h"
#include "utils/error.h"

namespace tunegrab::provider::kit {

struct PageForm {
    std::string_view text;  // what the pattern's first group holds
    PageKind kind;
    IdForm id = IdForm::kOwn;
};

// Logs "Use <service> music parser", finds the pattern anywhere in the
// address and gives the page of the form it names; "invalid <service>
// music address" when the pattern is not there.
Result<Page> RecognisePage(std::string_view address, Service service, const RE2& pattern,
                           std::span<const PageForm> forms);

// "invalid <service> music address".
Error InvalidAddress(Service service);

}  // namespace tunegrab::provider::kit
