// A service's short link: one request that does not follow its redirect.
// Where its answer's Location (or, without one, its page) leads is read by
// the service, whose page that is.
#pragma once

#include <re2/re2.h>

#include <string>
#include <string_view>

#include "provider/page.h"
#include "utils/error.h"

namespace tunegrab::provider {
struct Context;
}

namespace tunegrab::provider::kit {

// The page a short link leads to, from the answer's Location and, where it
// has none, its page.
using ShortLinkTarget = Result<Page> (*)(std::string_view location, std::string_view page);

// The short link of an address on the short-link host: the pattern matches
// the whole address, its one group the link's path (and query) to send,
// which becomes the page's id; "invalid <service> short link" where it does
// not match.
Result<Page> RecogniseShortLink(std::string_view address, const RE2& pattern, Service service);

// Asks the short-link host for the link's path and reads where it leads.
// Where the Location names no page of its own and is on `domain` (the
// service's own, never another site), that page is read for it.
Result<Page> FollowShortLink(const Context& run, const Page& link, const std::string& host,
                             ShortLinkTarget target, std::string_view domain = {});

}  // namespace tunegrab::provider::kit
