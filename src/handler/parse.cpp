#include "handler/parse.h"

#include <fmt/format.h>
#include <re2/re2.h>

#include <array>
#include <optional>
#include <string>
#include <vector>

#include "provider/kugou/parse.h"
#include "provider/kuwo/parse.h"
#include "provider/migu/parse.h"
#include "provider/netease/parse.h"
#include "provider/qq/parse.h"

namespace tunegrab::handler {
namespace {

struct Recogniser {
    std::string_view label;  // the service's name, for the user
    std::string conf::Settings::*web_host;
    MusicRequestResult (*parse)(std::string_view address);
    std::string_view forms;  // the page forms after the host
    // Another host whose pages the same recogniser reads (the service's
    // share pages), where there is one.
    std::string_view share_host = {};
    // The host of the service's short links, where it has them, and their
    // recogniser: a short link's path says nothing of its own.
    std::string conf::Settings::*short_host = nullptr;
    MusicRequestResult (*parse_short)(std::string_view address) = nullptr;
};

// In the order in which hosts found at one position are tried.
constexpr std::array<Recogniser, 5> kRecognisers = {{
    {"NetEase", &conf::Settings::netease_web_host, provider::netease::parseNetEase,
     provider::netease::kAddressForms},
    {"QQ Music", &conf::Settings::qq_web_host, provider::qq::parseQQ, provider::qq::kAddressForms},
    {"Migu", &conf::Settings::migu_web_host, provider::migu::parseMigu,
     provider::migu::kAddressForms, provider::migu::kShareHost, &conf::Settings::migu_short_host,
     provider::migu::parseMiguShortLink},
    {"Kugou",
     &conf::Settings::kugou_web_host,
     provider::kugou::parseKugou,
     provider::kugou::kAddressForms,
     {},
     &conf::Settings::kugou_short_host,
     provider::kugou::parseKugouShortLink},
    {"Kuwo", &conf::Settings::kuwo_web_host, provider::kuwo::parseKuwo,
     provider::kuwo::kAddressForms},
}};

// "music.163.com/song?id=<id>, /artist?id=<id>, ...": the host before the
// first form.
std::string FormsOf(const conf::Settings& settings, const Recogniser& recogniser) {
    return settings.*recogniser.web_host + std::string(recogniser.forms);
}

// A host to look for in an address, and what reads the address when found.
struct Host {
    std::string_view name;
    const Recogniser* recogniser;
    bool short_link;
};

// Every service's hosts: its web host, its share host, then the short-link
// hosts, in the recognisers' order.
std::vector<Host> HostsOf(const conf::Settings& settings) {
    std::vector<Host> hosts;
    for (const Recogniser& recogniser : kRecognisers) {
        // Users copy "kuwo.cn/..." as well as "www.kuwo.cn/...", and the
        // mobile pages of "m.kuwo.cn": the host without "www." finds all.
        std::string_view web = settings.*recogniser.web_host;
        if (web.starts_with("www.")) web.remove_prefix(4);
        hosts.push_back({web, &recogniser, false});
        if (!recogniser.share_host.empty()) {
            hosts.push_back({recogniser.share_host, &recogniser, false});
        }
    }
    for (const Recogniser& recogniser : kRecognisers) {
        if (recogniser.short_host) {
            hosts.push_back({settings.*recogniser.short_host, &recogniser, true});
        }
    }
    return hosts;
}

// The recogniser of the service whose host comes first in the address, and
// whether that host is its short-link host. One alternation of the literal
// host names, each in its own group: RE2 searches leftmost-first, so the
// first alternative that matches at the leftmost position wins, in linear
// time whatever the address holds.
std::optional<Host> FindService(const conf::Settings& settings, std::string_view address) {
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

std::string AddressHint(const conf::Settings& settings, std::string_view address) {
    if (const auto found = FindService(settings, address)) {
        return fmt::format("accepted {} addresses: {}", found->recogniser->label,
                           FormsOf(settings, *found->recogniser));
    }
    std::string hosts;
    for (const Recogniser& recogniser : kRecognisers) {
        if (!hosts.empty()) hosts += ", ";
        hosts += fmt::format("{} ({})", recogniser.label, settings.*recogniser.web_host);
    }
    return "supported services: " + hosts + "; tunegrab -h lists their page addresses";
}

std::string AddressForms(const conf::Settings& settings) {
    std::string listing = "Music addresses, a page of one of these forms:\n";
    for (const Recogniser& recogniser : kRecognisers) {
        listing += fmt::format("  {}: {}\n", recogniser.label, FormsOf(settings, recogniser));
    }
    return listing;
}

MusicRequestResult Parse(const conf::Settings& settings, std::string_view address) {
    const auto found = FindService(settings, address);
    if (!found) return std::unexpected(Error("unsupported music address"));
    return found->short_link ? found->recogniser->parse_short(address)
                             : found->recogniser->parse(address);
}

}  // namespace tunegrab::handler
