#include "handler/parse.h"

#include <fmt/format.h>
#include <re2/re2.h>

#include <array>
#include <optional>
#include <string>
#include <vector>

#include "provider/service_settings.h"
#include "provider/spec.h"

namespace tunegrab::handler {
namespace {

using provider::ServiceSpec;

// "music.163.com/song?id=<id>, /artist?id=<id>, ...": the host before the
// first form.
std::string FormsOf(const provider::ServiceSettings& settings, const ServiceSpec& spec) {
    return spec.web_host(settings) + std::string(spec.forms);
}

// A host to look for in an address, and what reads the address when found.
struct Host {
    std::string_view name;
    const ServiceSpec* spec;
    bool short_link;
};

// Every service's hosts: its web host, its share host (and the prefix of
// its shared codes), then the short-link hosts, in the recognisers' order.
std::vector<Host> HostsOf(const provider::ServiceSettings& settings) {
    std::vector<Host> hosts;
    for (const ServiceSpec* spec : provider::AllServices()) {
        // Users copy "kuwo.cn/..." as well as "www.kuwo.cn/...", and the
        // mobile pages of "m.kuwo.cn": the host without "www." finds all.
        std::string_view web = spec->web_host(settings);
        if (web.starts_with("www.")) web.remove_prefix(4);
        hosts.push_back({web, spec, false});
        if (!spec->share_host.empty()) hosts.push_back({spec->share_host, spec, false});
        if (!spec->code_prefix.empty()) hosts.push_back({spec->code_prefix, spec, false});
    }
    for (const ServiceSpec* spec : provider::AllServices()) {
        if (spec->short_host) hosts.push_back({spec->short_host(settings), spec, true});
    }
    return hosts;
}

// The `ServiceSpec` of the service whose host comes first in the address, and
// whether that host is its short-link host. One alternation of the literal
// host names, each in its own group: RE2 searches leftmost-first, so the
// first alternative that matches at the leftmost position wins, in linear
// time whatever the address holds.
std::optional<Host> FindService(const provider::ServiceSettings& settings,
                                std::string_view address) {
    const std::vector<Host> hosts = HostsOf(settings);
    std::string alternation;
    for (const Host& host : hosts) {
        if (!alternation.empty()) alternation += '|';
        alternation +=
            '(' + RE2::QuoteMeta(re2::StringPiece(host.name.data(), host.name.size())) + ')';
    }
    RE2::Options options;
    options.set_encoding(RE2::Options::EncodingLatin1);  // bytes, as the address holds them
    options.set_log_errors(false);
    const RE2 pattern(alternation, options);
    std::vector<re2::StringPiece> groups(hosts.size() + 1);
    if (!pattern.Match(re2::StringPiece(address.data(), address.size()), 0, address.size(),
                       RE2::UNANCHORED, groups.data(), static_cast<int>(groups.size()))) {
        return std::nullopt;
    }
    for (std::size_t group = 1; group < groups.size(); ++group) {
        if (groups[group].data() != nullptr) return hosts[group - 1];
    }
    return std::nullopt;
}

}  // namespace

std::string AddressHint(const provider::ServiceSettings& settings, std::string_view address) {
    if (const auto found = FindService(settings, address)) {
        return fmt::format("accepted {} addresses: {}", found->spec->label,
                           FormsOf(settings, *found->spec));
    }
    std::string hosts;
    for (const ServiceSpec* spec : provider::AllServices()) {
        if (!hosts.empty()) hosts += ", ";
        hosts += fmt::format("{} ({})", spec->label, spec->web_host(settings));
    }
    return "supported services: " + hosts + "; tunegrab -h lists their page addresses";
}

std::string AddressForms(const provider::ServiceSettings& settings) {
    std::string listing = "Music addresses, a page of one of these forms:\n";
    for (const ServiceSpec* spec : provider::AllServices()) {
        listing += fmt::format("  {}: {}\n", spec->label, FormsOf(settings, *spec));
    }
    return listing;
}

Result<provider::Page> Parse(const provider::ServiceSettings& settings, std::string_view address) {
    const auto found = FindService(settings, address);
    if (!found) return std::unexpected(Error("unsupported music address"));
    return found->short_link ? found->spec->recognise_short(address)
                             : found->spec->recognise(address);
}

}  // namespace tunegrab::handler
