// A service's short link: one request that does not follow its redirect.
// Where its answer's Location (or, without one, its page) leads is read by
// the service, whose request of that page is then made.
#pragma once

#include <re2/re2.h>

#include <memory>
#include <string>
#include <string_view>
#include <vector>

#include "conf/settings.h"
#include "provider/provider.h"

namespace tunegrab::provider::kit {

class ShortLinkRequest final : public NoLoginRequest {
public:
    // The request of the page the link leads to, from the answer's Location
    // and, where it has none, its page.
    using Target = Result<std::unique_ptr<MusicRequest>> (*)(std::string_view location,
                                                             std::string_view page);

    // `path` is the link's path and query ("/abc"), sent to the short-link
    // host of the settings.
    ShortLinkRequest(Service service, std::string conf::Settings::*host, std::string path,
                     Target target)
        : service_(service), host_(host), path_(std::move(path)), target_of_(target) {}

    Result<> Do(const Context& run) override;
    Result<std::vector<MP3>> Prepare(const Context& run) override;

private:
    Service service_;
    std::string conf::Settings::*host_;
    std::string path_;
    Target target_of_;
    std::unique_ptr<MusicRequest> target_;
};

// The short link's request of an address on the short-link host: the
// pattern matches the whole address, its one group the link's path (and
// query) to send; "invalid <service> short link" where it does not match.
Result<std::unique_ptr<MusicRequest>> RecogniseShortLink(std::string_view address,
                                                         const RE2& pattern, Service service,
                                                         std::string conf::Settings::*host,
                                                         ShortLinkRequest::Target target);

}  // namespace tunegrab::provider::kit
