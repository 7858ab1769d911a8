/*
 * Turns a share chain, a zlist query or a numeric code into a Listing. A request or decoding error
 * ends the call and is returned to the caller. The chain and code paths may hand over to
 * GetSharedPlaylist, and the code path also to GetPlaylist; songs gathered here instead all go
 * through ListingOf. GetZlist puts its query into the address as it stands, so the query has to
 * come from ListQueryOf first.
 */
#include "provider/kugou/chain.h"

#include <fmt/format.h>
#include <re2/re2.h>

#include <algorithm>

#include "provider/context.h"
#include "provider/kit/call.h"
#include "provider/kit/pages.h"
#include "provider/kit/prepare.h"
#include "provider/kugou/share.h"
#include "scribe/scribe.h"
#include "utils/json_record.h"

namespace tunegrab::provider::kugou {
namespace {

constexpr kit::Step<ChainResponse> kGetChain{.request = "PlaylistRequest", .name = "GetChainList"};
// The test looks at the same kit::Present list whose front() GetZlist takes, which needs at least
// one entry.
constexpr kit::Step<ZlistResponse> kGetZlist{
    .request = "PlaylistRequest",
    .name = "GetZlist",
    .empty = [](const ZlistResponse& answer) { return kit::Present(answer.Info).empty(); },
    .empty_error = "empty playlist data"};
constexpr kit::Step<CodeResponse> kGetCode{.request = "PlaylistRequest", .name = "GetCode"};
constexpr kit::Step<CodeSongsResponse> kGetCodeSongs{.request = "PlaylistRequest",
                                                     .name = "GetCodeSongs"};

constexpr std::string_view kPhoneAgent =
    "Mozilla/5.0 (iPhone; CPU iPhone OS 9_1 like Mac OS X) AppleWebKit/601.1.46 (KHTML, like "
    "Gecko) Version/9.0 Mobile/13B143 Safari/601.1";
constexpr std::string_view kDesktopAgent =
    "Mozilla/5.0 (Windows NT 10.0; WOW64) AppleWebKit/537.36 (KHTML, like Gecko) "
    "Chrome/86.0.4240.198 Safari/537.36";

// The most songs a chain's list is asked for at once: its call gives one
// page of up to that many.
constexpr int kMostChainSongs = 10000;

// The listing of a list's songs, each named; a song without a hash cannot
// be asked for and is left out.
Result<Listing> ListingOf(const Context& run, std::string name, std::vector<Song> songs) {
    // Dropping comes before the check, so a list of three songs that all lack a hash is reported
    // as empty, and NamedSongs, which looks songs up by hash, never gets an empty one.
    std::erase_if(songs, [](const Song& song) { return song.Hash.empty(); });
    if (songs.empty()) return std::unexpected(Error("PlaylistRequest: empty playlist data"));
    return Listing{
        .name = std::move(name), .cover = {}, .songs = NamedSongs(run, std::move(songs))};
}

Page CollectionPage(std::string id) {
    return Page{Service::Kugou, PageKind::kPlaylist, std::move(id), IdForm::kCollectionId};
}

// The desktop app's fields every code call carries.
nlohmann::ordered_json CodeCall(const Settings& settings, nlohmann::ordered_json data) {
    // The data is the bare code in the first call and an object in the second. The key comes from
    // the settings and is not computed from the data, so both calls carry the same one.
    return {{"appid", 1001},
            {"clientver", 9020},
            {"mid", settings.code_mid},
            {"clienttime", settings.code_client_time},
            {"key", settings.code_key},
            {"data", std::move(data)}};
}

kite::Response PostCode(const Context& run, const std::string& address,
                        const nlohmann::ordered_json& call) {
    return run.client
        .Request(Service::Kugou, "POST", address,
                 {kite::WithBody(call.dump(), "application/json"),
                  kite::WithHeaders(
                      {{"KG-RC", "1"}, {"KG-THash", "network_super_call.cpp:3676261689:379"}})})
        .EnsureStatusOk();
}

}  // namespace

Result<std::vector<Song>> SongsOfChainPage(std::string_view page) {
    static const RE2 smarty(R"(var\s+dataFromSmarty\s*=\s*)");
    re2::StringPiece rest(page.data(), page.size());
    // FindAndConsume moves rest past the "=" and the spaces after it, so "var dataFromSmarty =
    // [{...}];" leaves "[{...}];" and a value that is no array is refused here. The rest runs to
    // the end of the page, so the decoding relies on DecodeJson stopping where the array ends.
    if (!RE2::FindAndConsume(&rest, smarty) || !rest.starts_with("[")) {
        return std::unexpected(Error("the chain's page names no songs"));
    }
    std::vector<std::optional<Song>> songs;
    if (auto decoded = utils::DecodeJson(std::string_view(rest.data(), rest.size()), songs);
        !decoded) {
        return std::unexpected(Wrap(
            decoded.error(), "the chain's page names its songs unreadably: {}", decoded.error()));
    }
    return kit::Present(songs);
}

std::string ListQueryOf(std::string_view query) {
    static const RE2 plain(R"(([A-Za-z0-9_]+)=[A-Za-z0-9_%.\-]*)");
    std::string kept;
    // A missing "&" gives npos, which min turns into the size, so the last pair is read and start
    // then passes the end. "page=2&id=5&x=a+b" gives "id=5": the first is a page number, and "+"
    // is not a plain character.
    for (std::size_t start = 0; start <= query.size();) {
        const std::size_t end = std::min(query.find('&', start), query.size());
        const std::string_view pair = query.substr(start, end - start);
        std::string name;
        // The names are compared whole, so "page_id=3" stays. An empty value ("a=") stays too,
        // while a pair without "=" goes.
        if (RE2::FullMatch(re2::StringPiece(pair.data(), pair.size()), plain, &name) &&
            name != "page" && name != "pagesize") {
            if (!kept.empty()) kept += '&';
            kept += pair;
        }
        start = end + 1;
    }
    return kept;
}

Result<Listing> GetChainList(const Context& run, const std::string& chain) {
    const Settings& settings = run.services.kugou;
    const std::string escaped = kite::EscapeFormComponent(chain);
    ChainResponse answer;
    if (auto found = kit::Call(
            kGetChain,
            [&] {
                return GetOk(
                    run,
                    fmt::format("http://{}/schain/transfer?pagesize={}&chain={}&su=1&page=1",
                                settings.mobile_api_host, kMostChainSongs, escaped),
                    {kite::WithHeaders({{"User-Agent", std::string(kPhoneAgent)}})});
            },
            answer);
        !found) {
        // The call's error wraps the plain Error that a Result carries, hence the second .error.
        return std::unexpected(found.error().error);
    }
    // Songs in the answer win over a collection id, which saves the further requests.
    if (auto songs = kit::Present(answer.Data.List); !songs.empty()) {
        return ListingOf(run, answer.Data.Info.Name, std::move(songs));
    }
    if (!answer.Data.GlobalCollectionId.empty()) {
        return GetSharedPlaylist(run, CollectionPage(answer.Data.GlobalCollectionId));
    }
    // Neither: the chain's web page names its songs.
    const std::string address =
        fmt::format("http://{}/share/{}.html", settings.share_page_host, escaped);
    // The page is text and not a JSON answer, so it does not go through kit::Call; the logging and
    // the error's wording are done here.
    scribe::Debug("PlaylistRequest: send GetChainPage api request: {}", address);
    auto page =
        GetOk(run, address, {kite::WithHeaders({{"User-Agent", std::string(kDesktopAgent)}})})
            .Text();
    if (!page) {
        return std::unexpected(Wrap(
            page.error(), "PlaylistRequest: GetChainPage api request error: {}", page.error()));
    }
    auto songs = SongsOfChainPage(*page);
    if (!songs) {
        return std::unexpected(
            Wrap(songs.error(), "PlaylistRequest: GetChainPage: {}", songs.error()));
    }
    // The page yields songs only, so the name is still the one from the transfer answer.
    return ListingOf(run, answer.Data.Info.Name, std::move(*songs));
}

Result<Listing> GetZlist(const Context& run, const std::string& query) {
    constexpr int kPageSize = 90;  // the most the web page asks for at once
    constexpr int kMostPages = 1000;
    std::string name;
    // Pages count from 0 here and from 1 in the address, hence page + 1. A count of 200 takes
    // three pages, of 90, 90 and 20 songs; the cap of 1000 pages bounds the list at 90,000.
    auto songs = kit::EveryPage<Song>(
        kMostPages, [&](int page, std::size_t) -> kit::Outcome<kit::Page<Song>> {
            ZlistResponse answer;
            if (auto found = kit::Call(
                    kGetZlist,
                    [&] {
                        return GetOk(
                            run,
                            fmt::format("https://{}/zlist/list?{}&pagesize={}&page={}",
                                        run.services.kugou.zlist_host, query, kPageSize, page + 1),
                            {kite::WithHeaders({{"User-Agent", std::string(kPhoneAgent)}})});
                    },
                    answer);
                !found) {
                // Passed on whole, since this lambda returns an Outcome itself; it is unwrapped
                // after the paging.
                return std::unexpected(found.error());
            }
            const ZlistInfo info = kit::Present(answer.Info).front();
            if (page == 0) name = info.Name;
            return kit::Page<Song>{kit::Present(answer.List.Info), info.Count};
        });
    if (!songs) return std::unexpected(songs.error().error);
    return ListingOf(run, std::move(name), std::move(*songs));
}

Result<Listing> GetCodeList(const Context& run, const std::string& code) {
    const Settings& settings = run.services.kugou;
    CodeResponse answer;
    if (auto found = kit::Call(
            kGetCode,
            [&] {
                // The code is sent as a JSON string, so leading zeros survive.
                return PostCode(run, fmt::format("https://{}/command/", settings.share_host),
                                CodeCall(settings, code));
            },
            answer);
        !found) {
        return std::unexpected(found.error().error);
    }
    const CodeInfo& info = answer.Data.Info;
    // A collection id decides first, whatever the type. A playlist without a positive id falls
    // through to the songs below.
    if (!info.GlobalCollectionId.empty()) {
        return GetSharedPlaylist(run, CollectionPage(info.GlobalCollectionId));
    }
    constexpr std::int64_t kPlaylist = 2;
    if (info.Type == kPlaylist && info.Id > 0) return GetPlaylist(run, std::to_string(info.Id));
    std::vector<Song> songs = kit::Present(answer.Data.List);
    // UserId is optional, so an owner of 0 still counts as named; only an absent one skips the
    // request.
    if (songs.empty() && info.UserId) {
        // A user's list: its owner's list of it gives the songs.
        constexpr std::int64_t kMostSongs = 10000;
        CodeSongsResponse list;
        if (auto found = kit::Call(
                kGetCodeSongs,
                [&] {
                    // One page has to hold the whole list, so its size is the count: 250 asks for
                    // 250, 0 still asks for 1, and 25,000 is cut to 10,000.
                    return PostCode(
                        run,
                        fmt::format("http://{}/apps/kucodeAndShare/app/", settings.code_list_host),
                        CodeCall(settings, {{"id", info.Id},
                                            {"type", 3},
                                            {"userid", *info.UserId},
                                            {"collect_type", 0},
                                            {"page", 1},
                                            {"pagesize", std::clamp<std::int64_t>(info.Count, 1,
                                                                                  kMostSongs)}}));
                },
                list);
            !found) {
            return std::unexpected(found.error().error);
        }
        songs = kit::Present(list.Data);
    }
    if (songs.empty()) {
        return std::unexpected(Error(fmt::format(
            "PlaylistRequest: the Kugou code {} names no list tunegrab can read (type {})", code,
            info.Type)));
    }
    return ListingOf(run, info.Name, std::move(songs));
}

}  // namespace tunegrab::provider::kugou
