// Recognising a service's page addresses from a table: the pattern's first
// group names the kind of page, its second the id, and each kind says which
// request it makes and under which query key the id goes.
#pragma once

#include <re2/re2.h>

#include <memory>
#include <span>
#include <string>
#include <string_view>
#include <type_traits>

#include "provider/provider.h"
#include "utils/error.h"

namespace tunegrab::provider::kit {

struct PageKind {
    std::string_view kind;   // what the pattern's first group holds
    std::string_view param;  // the query key of the id
    std::unique_ptr<MusicRequest> (*make)(std::string_view param, const std::string& id);
};

// The request of type R for the id: made from the id where R takes one (the
// artist requests keep it), the id set as the parameter.
template <class R>
std::unique_ptr<MusicRequest> Make(std::string_view param, const std::string& id) {
    std::unique_ptr<R> request;
    if constexpr (std::is_constructible_v<R, std::string>) {
        request = std::make_unique<R>(id);
    } else {
        request = std::make_unique<R>();
    }
    request->Params.Set(std::string(param), id);
    return request;
}

// Logs "Use <service> music parser", finds the pattern anywhere in the
// address and makes the request of the kind it names; "invalid <service>
// music address" when the pattern is not there.
Result<std::unique_ptr<MusicRequest>> RecognisePage(std::string_view address,
                                                    std::string_view service, const RE2& pattern,
                                                    std::span<const PageKind> kinds);

}  // namespace tunegrab::provider::kit
