#include "provider/qq/api.h"

#include <algorithm>
#include <cctype>
#include <charconv>

#include "provider/context.h"
#include "provider/kit/call.h"
#include "provider/kit/pages.h"
#include "provider/kit/prepare.h"
#include "provider/qq/sign.h"
#include "provider/qq/spec.h"
#include "scribe/scribe.h"
#include "utils/digest.h"
#include "utils/utf8.h"

namespace tunegrab::provider::qq {
namespace {

template <class Answer>
using Step = kit::Step<Answer>;

// The unsigned key call is given up where it asks for a signature, in its
// own code or in that of its module call.
bool AsksForASignature(const nlohmann::json& json) {
    if (!json.is_object()) return false;
    if (json.contains("code") && json["code"] == 2000) return true;
    for (const char* part : {"req0", "req_0"}) {
        if (json.contains(part) && json[part].is_object() && json[part].contains("code") &&
            json[part]["code"] == 2000) {
            return true;
        }
    }
    return false;
}

constexpr Step<SongResponse> kGetSong{.request = "SongRequest", .name = "GetSong"};
constexpr Step<SingerResponse> kGetArtist{
    .request = "ArtistRequest",
    .name = "GetArtist",
    .empty = [](const SingerResponse& answer) { return kit::Present(answer.Data.List).empty(); },
    .empty_error = "empty artist data"};
constexpr Step<AlbumResponse> kGetAlbum{
    .request = "AlbumRequest",
    .name = "GetAlbum",
    .empty =
        [](const AlbumResponse& answer) { return kit::Present(answer.Data.GetSongInfo).empty(); },
    .empty_error = "empty album data",
    .sent_as = "album"};
constexpr Step<PlaylistResponse> kGetPlaylist{
    .request = "PlaylistRequest",
    .name = "GetPlaylist",
    .empty =
        [](const PlaylistResponse& answer) { return kit::Present(answer.Data.CDList).empty(); },
    .empty_error = "empty playlist data",
    .sent_as = "playlist"};
// The key calls carry the user's login where it is stored.
constexpr std::string_view kSession = "QQ Music";
constexpr Step<SongURLResponse> kGetSongURL{.request = "SongURLRequest",
                                            .name = "GetSongURL",
                                            .dead = AsksForASignature,
                                            .session_of = kSession};
constexpr Step<SongURLResponse> kPostSongURL{.request = "SongURLRequest",
                                             .name = "PostSongURL",
                                             .dead = AsksForASignature,
                                             .session_of = kSession};
constexpr Step<UrlGetVkeyResponse> kGetSignedSongURL{
    .request = "SongURLRequest", .name = "GetSignedSongURL", .session_of = kSession};

// Today's catalogue calls.
constexpr Step<DissInfoResponse> kGetDiss{.request = "PlaylistRequest", .name = "GetDiss"};
constexpr Step<DissInfoResponse> kGetUniformDiss{.request = "PlaylistRequest",
                                                 .name = "GetUniformDiss"};
constexpr Step<CdnDispatchResponse> kGetCdnDispatch{.request = "SongURLRequest",
                                                    .name = "GetCdnDispatch"};
constexpr Step<TrackInfoResponse> kGetTrackInfo{
    .request = "SongRequest",
    .name = "GetTrackInfo",
    .empty =
        [](const TrackInfoResponse& answer) {
            return kit::Present(answer.Reply.Data.Tracks).empty();
        },
    .empty_error = "empty song data"};
constexpr Step<LyricResponse> kGetLyric{.request = "LyricRequest",
                                        .name = "GetPlayLyricInfo",
                                        .most_bytes = fetch::kMostLyricAnswerBytes};
constexpr Step<SongInfoPageResponse> kGetSingerSongList{.request = "ArtistRequest",
                                                        .name = "GetSingerSongList"};
constexpr Step<SingerDetailResponse> kGetSingerDetail{.request = "ArtistRequest",
                                                      .name = "GetSingerDetail"};
constexpr Step<AlbumDetailResponse> kGetAlbumDetail{.request = "AlbumRequest",
                                                    .name = "GetAlbumDetail"};
constexpr Step<SongInfoPageResponse> kGetAlbumSongList{.request = "AlbumRequest",
                                                       .name = "GetAlbumSongList"};
constexpr Step<CDInfoResponse> kGetCDInfo{
    .request = "PlaylistRequest",
    .name = "GetCDInfo",
    .empty = [](const CDInfoResponse& answer) { return kit::Present(answer.CDList).empty(); },
    .empty_error = "empty playlist data"};

// The exchange of a GET of the catalogue API, for kit::Call.
auto Catalogue(const Context& run, std::string_view path_and_query, const kite::Value& params) {
    return [&run, path_and_query, &params] {
        return GetOk(run, "https://" + run.services.qq.api_host + std::string(path_and_query),
                     {kite::WithParams(params)});
    };
}

// The older catalogue call of a page, the first route of each: its answer
// is the page's record.
template <class Answer>
kit::Route<void> V8Route(const Context& run, const kit::Step<Answer>& step,
                         std::string_view path_and_query, const kite::Value& params,
                         Answer& found) {
    return {"v8", [&run, &step, path_and_query, &params, &found] {
                return kit::Call(step, Catalogue(run, path_and_query, params), found);
            }};
}

// A page's record from the older call or else from today's (`today` fills
// the record as the older call would).
template <class Answer>
struct TodayRoute {
    std::string name;
    std::function<kit::Outcome<>(Answer& found)> fill;
};

template <class Answer>
Result<Answer> PageRecord(const Context& run, std::string step_name, const kit::Step<Answer>& step,
                          std::string_view path_and_query, const kite::Value& params,
                          std::vector<TodayRoute<Answer>> today) {
    Answer found;
    std::vector<kit::Route<void>> routes{V8Route(run, step, path_and_query, params, found)};
    for (TodayRoute<Answer>& route : today) {
        routes.push_back({std::move(route.name),
                          [&found, fill = std::move(route.fill)] { return fill(found); }});
    }
    auto done = kit::TryRoutes(std::move(step_name), std::move(routes), run.probe);
    if (!done) return std::unexpected(done.error());
    return found;
}

// The request members every unified-API call opens with: the web client's,
// with the user's login where it is given.
nlohmann::ordered_json Comm(const std::optional<Login>& login = std::nullopt) {
    nlohmann::ordered_json comm;
    comm["ct"] = 24;
    comm["cv"] = 0;
    comm["uin"] = login ? login->uin : "0";
    if (login) comm["authst"] = login->key;
    comm["format"] = "json";
    return comm;
}

// A unified-API document of one module call, under "req_0".
std::string MusicuBody(std::string_view module, std::string_view method,
                       nlohmann::ordered_json param,
                       const std::optional<Login>& login = std::nullopt) {
    nlohmann::ordered_json part;
    part["module"] = module;
    part["method"] = method;
    part["param"] = std::move(param);
    nlohmann::ordered_json document;
    document["comm"] = Comm(login);
    document["req_0"] = std::move(part);
    return utils::WriteJson(document, -1);
}

// POSTs the document to the unified API at the path.
kite::Response PostMusicu(const Context& run, const std::string& path, const std::string& body,
                          std::vector<kite::RequestOption> options = {}) {
    options.push_back(kite::WithBody(body, "application/json"));
    return run.client.Request(Service::QQ, "POST",
                              "https://" + run.services.qq.unified_api_host + path, options);
}

// One module call of today's catalogue.
template <class Answer>
kit::Outcome<> Musicu(const Context& run, const Step<Answer>& step, std::string_view module,
                      std::string_view method, nlohmann::ordered_json param, Answer& answer) {
    const std::string body = MusicuBody(module, method, std::move(param));
    return kit::Call(
        step, [&] { return PostMusicu(run, "/cgi-bin/musicu.fcg", body).EnsureStatusOk(); },
        answer);
}

// Every page of an album's songs, 100 asked for at a time, each page
// beginning after the entries the ones before held (a server may give fewer
// than asked).
kit::Outcome<SongList> AlbumSongs(const Context& run, const std::string& mid) {
    constexpr std::size_t kPageSize = 100;
    constexpr int kMostPages = 10'000;  // far beyond any album
    auto entries = kit::EveryPage<std::optional<SongInfoItem>>(
        kMostPages,
        [&](int, std::size_t so_far) -> kit::Outcome<kit::Page<std::optional<SongInfoItem>>> {
            nlohmann::ordered_json param;
            param["albumMid"] = mid;
            param["begin"] = so_far;
            param["num"] = kPageSize;
            SongInfoPageResponse answer;
            if (auto got = Musicu(run, kGetAlbumSongList, "music.musichallAlbum.AlbumSongList",
                                  "GetAlbumSongList", std::move(param), answer);
                !got) {
                return std::unexpected(got.error());
            }
            return kit::Page<std::optional<SongInfoItem>>{std::move(answer.Reply.Data.SongList),
                                                          answer.Reply.Data.TotalNum};
        });
    if (!entries) return std::unexpected(entries.error());
    SongList songs;
    for (const SongInfoItem& item : kit::Present(*entries)) {
        if (item.SongInfo) songs.push_back(*item.SongInfo);
    }
    return songs;
}

}  // namespace

kite::Response GetOk(const Context& run, const std::string& address,
                     const std::vector<kite::RequestOption>& options) {
    return run.client.GetWithStatusOk(Service::QQ, address, options);
}

Result<SongResponse> GetSong(const Context& run, const std::string& mid) {
    return PageRecord<SongResponse>(
        run, "SongRequest: GetSong", kGetSong,
        "/v8/fcg-bin/fcg_play_single_song.fcg?platform=yqq&format=json", {{"songmid", mid}},
        {{"trackInfo", [&](SongResponse& found) -> kit::Outcome<> {
              nlohmann::ordered_json param;
              param["mids"] = {mid};
              param["types"] = {0};
              param["modify_stamp"] = {0};
              param["ctx"] = 0;
              param["client"] = 1;
              TrackInfoResponse answer;
              auto got = Musicu(run, kGetTrackInfo, "music.trackInfo.UniformRuleCtrl",
                                "CgiGetTrackInfo", std::move(param), answer);
              if (got) found.Data = std::move(answer.Reply.Data.Tracks);
              return got;
          }}});
}

Result<SingerResponse> GetArtist(const Context& run, const std::string& mid) {
    return PageRecord<SingerResponse>(
        run, "ArtistRequest: GetArtist", kGetArtist,
        "/v8/fcg-bin/fcg_v8_singer_track_cp.fcg?begin=0&num=50&"
        "order=listen&newsong=1&platform=yqq&format=json",
        {{"singermid", mid}},
        {{"song_list_server", [&](SingerResponse& found) -> kit::Outcome<> {
              // The same 50 songs the older call gives, in the order of their
              // listens. Sources spell the count "num" and "number": both go.
              nlohmann::ordered_json param;
              param["singerMid"] = mid;
              param["order"] = 1;
              param["begin"] = 0;
              param["num"] = 50;
              param["number"] = 50;
              SongInfoPageResponse page;
              if (auto got = Musicu(run, kGetSingerSongList, "musichall.song_list_server",
                                    "GetSingerSongList", std::move(param), page);
                  !got) {
                  return got;
              }
              SingerData data;
              for (const SongInfoItem& item : kit::Present(page.Reply.Data.SongList)) {
                  if (item.SongInfo) data.List.push_back(SingerItem{item.SongInfo});
              }
              if (data.List.empty()) {
                  return std::unexpected(kit::CallError{kit::Failure::kRefused,
                                                        Error("ArtistRequest: empty artist data")});
              }
              // Without the name the songs go to the download directory itself.
              nlohmann::ordered_json detail_param;
              detail_param["singer_mids"] = {mid};
              detail_param["pic"] = 0;
              detail_param["group_singer"] = 0;
              detail_param["wiki_singer"] = 0;
              detail_param["ex_singer"] = 1;
              SingerDetailResponse detail;
              if (Musicu(run, kGetSingerDetail, "music.musichallSinger.SingerInfoInter",
                         "GetSingerDetail", std::move(detail_param), detail)) {
                  const auto singers = kit::Present(detail.Reply.Data.SingerList);
                  if (!singers.empty()) data.SingerName = singers.front().BasicInfo.Name;
              }
              data.SingerMid = mid;
              found.Data = std::move(data);
              return {};
          }}});
}

Result<AlbumResponse> GetAlbum(const Context& run, const std::string& mid) {
    return PageRecord<AlbumResponse>(
        run, "AlbumRequest: GetAlbum", kGetAlbum,
        "/v8/fcg-bin/fcg_v8_album_detail_cp.fcg?newsong=1&"
        "platform=yqq&format=json",
        {{"albummid", mid}},
        {{"musichallAlbum", [&](AlbumResponse& found) -> kit::Outcome<> {
              auto songs = AlbumSongs(run, mid);
              if (!songs) return std::unexpected(songs.error());
              if (kit::Present(*songs).empty()) {
                  return std::unexpected(kit::CallError{kit::Failure::kRefused,
                                                        Error("AlbumRequest: empty album data")});
              }
              nlohmann::ordered_json info_param;
              info_param["albumMId"] = mid;
              AlbumDetailResponse info;
              AlbumData data;
              if (Musicu(run, kGetAlbumDetail, "music.musichallAlbum.AlbumInfoServer",
                         "GetAlbumDetail", std::move(info_param), info)) {
                  data.GetAlbumInfo.FAlbumName = info.Reply.Data.BasicInfo.AlbumName;
              }
              data.GetAlbumInfo.FAlbumMid = mid;
              data.GetSongInfo = std::move(*songs);
              found.Data = std::move(data);
              return {};
          }}});
}

namespace {

// A module call that gives a playlist page by page.
struct DissCall {
    const Step<DissInfoResponse>& step;
    std::string_view module;
    std::string_view method;
    bool uniform;  // the older module's form, with its extra members
};

// Every page of the playlist's songs from the unified API, until the count
// its first page names.
kit::Outcome<> DissPages(const Context& run, const DissCall& call, const std::string& id,
                         PlaylistResponse& found) {
    constexpr std::size_t kPageSize = 100;
    constexpr int kMostPages = 1'000;  // far beyond any playlist
    std::string title;
    std::int64_t number = 0;
    const bool numeric =
        std::from_chars(id.data(), id.data() + id.size(), number).ptr == id.data() + id.size();
    auto songs = kit::EveryPage<std::optional<Song>>(
        kMostPages, [&](int, std::size_t so_far) -> kit::Outcome<kit::Page<std::optional<Song>>> {
            nlohmann::ordered_json param;
            if (numeric) {
                param["disstid"] = number;
            } else {
                param["disstid"] = id;
            }
            param["dirid"] = 0;
            param["tag"] = 1;
            param["song_begin"] = so_far;
            param["song_num"] = kPageSize;
            param["userinfo"] = 1;
            param["orderlist"] = 1;
            if (call.uniform) {
                param["onlysonglist"] = 0;
                param["enc_host_uin"] = "";
            }
            DissInfoResponse answer;
            if (auto got =
                    Musicu(run, call.step, call.module, call.method, std::move(param), answer);
                !got) {
                return std::unexpected(got.error());
            }
            const DissData& data = answer.Reply.Data;
            if (title.empty()) title = data.DirInfo.Title;
            const std::int64_t total =
                data.TotalSongNum > 0 ? data.TotalSongNum : data.DirInfo.SongNum;
            return kit::Page<std::optional<Song>>{std::move(answer.Reply.Data.Songs), total};
        });
    if (!songs) return std::unexpected(songs.error());
    if (kit::Present(*songs).empty()) {
        return std::unexpected(
            kit::CallError{kit::Failure::kRefused, Error("PlaylistRequest: empty playlist data")});
    }
    PlaylistData data;
    data.CDList.push_back(CD{id, std::move(title), std::move(*songs)});
    found.Data = std::move(data);
    return {};
}

}  // namespace

Result<PlaylistResponse> GetPlaylist(const Context& run, const std::string& id) {
    return PageRecord<PlaylistResponse>(
        run, "PlaylistRequest: GetPlaylist", kGetPlaylist,
        "/v8/fcg-bin/fcg_v8_playlist_cp.fcg?newsong=1&"
        "platform=yqq&format=json",
        {{"id", id}},
        {{"cdinfo",
          [&](PlaylistResponse& found) -> kit::Outcome<> {
              // One call gives the whole list, however long; it answers only to
              // the web player's Referer.
              kite::Value query;
              query.Set("disstid", id);
              CDInfoResponse answer;
              auto got = kit::Call(
                  kGetCDInfo,
                  [&] {
                      return GetOk(
                          run,
                          "https://" + run.services.qq.api_host +
                              "/qzone/fcg-bin/fcg_ucc_getcdinfo_byids_cp.fcg?type=1&json=1&"
                              "utf8=1&onlysong=0&new_format=1&format=json",
                          {kite::WithParams(query),
                           kite::WithHeaders(
                               {{"Referer", "https://" + run.services.qq.web_host + "/"}})});
                  },
                  answer);
              if (!got) return got;
              PlaylistData data;
              for (CDInfo& disc : kit::Present(answer.CDList)) {
                  data.CDList.push_back(CD{"", std::move(disc.DissName), std::move(disc.SongList)});
              }
              found.Data = std::move(data);
              return got;
          }},
         // Where the owner's homepage is not public the call above answers
         // subcode 4000; the unified API still gives the list, page by page.
         {"srfDissInfo",
          [&](PlaylistResponse& found) -> kit::Outcome<> {
              return DissPages(run, {kGetDiss, "music.srfDissInfo.DissInfo", "CgiGetDiss", false},
                               id, found);
          }},
         {"uniform_get_Dissinfo", [&](PlaylistResponse& found) -> kit::Outcome<> {
              return DissPages(
                  run,
                  {kGetUniformDiss, "music.srfDissInfo.aiDissInfo", "uniform_get_Dissinfo", true},
                  id, found);
          }}});
}

std::optional<Login> LoginOf(const conf::Config& config) {
    const auto now = utils::Timestamp::FromTimePoint(std::chrono::system_clock::now());
    const auto value = [&](std::initializer_list<std::string_view> names) -> std::string {
        for (std::string_view name : names) {
            for (const kite::Cookie& cookie : StoredSession(Spec(), config)) {
                if (cookie.Name == name && !cookie.Value.empty() && now.Before(cookie.Expires)) {
                    return cookie.Value;
                }
            }
        }
        return "";
    };
    Login login{value({"uin", "wxuin"}), value({"qqmusic_key", "qm_keyst"})};
    if (login.uin.empty() || login.key.empty()) return std::nullopt;
    return login;
}

std::string GetVkeyData(std::string_view guid, const std::vector<std::string>& mids,
                        const std::vector<std::string>& file_names,
                        const std::optional<Login>& login) {
    // Members inserted in ascending key order, so that they are written so.
    nlohmann::ordered_json param;
    if (!file_names.empty()) param["filename"] = file_names;
    param["guid"] = guid;
    param["loginflag"] = 1;
    param["platform"] = "20";
    param["songmid"] = mids;
    if (!file_names.empty()) param["songtype"] = std::vector<int>(mids.size(), 0);
    param["uin"] = login ? login->uin : "0";
    nlohmann::ordered_json req0;
    req0["method"] = "CgiGetVkey";
    req0["module"] = "vkey.GetVkeyServer";
    req0["param"] = std::move(param);
    nlohmann::ordered_json document;
    if (login) {
        nlohmann::ordered_json comm;
        comm["authst"] = login->key;
        comm["uin"] = login->uin;
        document["comm"] = std::move(comm);
    }
    document["req0"] = std::move(req0);

    return utils::WriteJson(document, -1);
}

std::string NewUrlGetVkeyBody(std::string_view guid, const std::vector<std::string>& mids,
                              const std::vector<std::string>& file_names,
                              const std::optional<Login>& login) {
    nlohmann::ordered_json param;
    param["guid"] = guid;
    param["songmid"] = mids;
    param["songtype"] = std::vector<int>(mids.size(), 0);
    param["filename"] = file_names;
    param["uin"] = login ? login->uin : "0";
    param["loginflag"] = 1;
    param["platform"] = "20";
    return MusicuBody("music.vkey.GetVkey", "UrlGetVkey", std::move(param), login);
}

std::vector<std::string> UsableMediaHosts(const std::vector<std::string>& sip) {
    std::vector<std::string> hosts;
    for (std::string host : sip) {
        if (!host.starts_with("http://") && !host.starts_with("https://")) continue;
        if (host.starts_with("http://ws")) continue;
        if (!host.ends_with('/')) host += '/';
        hosts.push_back(std::move(host));
    }
    return hosts;
}

std::vector<std::string> DispatchedMediaHosts(const Context& run) {
    nlohmann::ordered_json param;
    param["guid"] = kGuid;
    param["use_new_domain"] = 1;
    param["use_ipv6"] = 1;
    CdnDispatchResponse answer;
    if (auto got = Musicu(run, kGetCdnDispatch, "music.audioCdnDispatch.cdnDispatch",
                          "GetCdnDispatch", std::move(param), answer);
        !got) {
        scribe::Debugf("no media hosts from the dispatch: {}", got.error().error.Text());
        return {};
    }
    return UsableMediaHosts(answer.Reply.Data.Sip);
}

std::string FetchLyrics(const Context& run, const Song& song) {
    // The song's number as well as its mid: the mid alone is refused today.
    nlohmann::ordered_json param;
    param["songMID"] = song.Mid;
    param["songID"] = song.Id;
    param["crypt"] = 0;
    param["qrc"] = 0;
    param["trans"] = 0;
    LyricResponse answer;
    // An extra of the track: a slow answer never holds it.
    const std::string body =
        MusicuBody("music.musichallSong.PlayLyricInfo", "GetPlayLyricInfo", std::move(param));
    const auto exchange = [&] {
        return PostMusicu(run, "/cgi-bin/musicu.fcg", body, run.client.SideCallOptions())
            .EnsureStatusOk();
    };
    if (auto got = kit::Call(kGetLyric, exchange, answer); !got) {
        scribe::Debugf("no lyrics of {}: {}", song.Mid, got.error().error.Text());
        return "";
    }
    // An encrypted lyric (hexadecimal digits, which base64 would read too)
    // decodes to no text: it is left out, never saved as a broken .lrc.
    const std::string& lyric = answer.Reply.Data.Lyric;
    const bool hexadecimal = !lyric.empty() && std::ranges::all_of(lyric, [](char c) {
        return std::isxdigit(static_cast<unsigned char>(c)) != 0;
    });
    const auto decoded = hexadecimal ? std::nullopt : utils::FromBase64(lyric);
    const std::string text = decoded ? utils::ToValidUtf8(*decoded) : "";
    const bool is_text = decoded && std::ranges::none_of(text, [](char c) {
                             const auto byte = static_cast<unsigned char>(c);
                             return byte < 0x20 && c != '\n' && c != '\r' && c != '\t';
                         });
    if (!is_text) {
        scribe::Debugf("no lyrics of {}: the answer's lyric is encrypted or no text", song.Mid);
        return "";
    }
    return text;
}

namespace {

// What a key request carries besides its document: with the user's login
// in it, no redirect, so that the login goes nowhere but to the host asked.
std::vector<kite::RequestOption> KeyOptions(const std::optional<Login>& login) {
    if (!login) return {};
    return {kite::WithoutRedirects()};
}

// The older unsigned call, as a GET of its document.
kit::Outcome<VkeyData> UnsignedKeys(const Context& run, const std::optional<Login>& login,
                                    const std::vector<std::string>& mids,
                                    const std::vector<std::string>& file_names) {
    const std::string address =
        "https://" + run.services.qq.unified_api_host + "/cgi-bin/musicu.fcg";
    const kite::Value query{{"data", GetVkeyData(kGuid, mids, file_names, login)}};
    std::vector<kite::RequestOption> options = KeyOptions(login);
    options.push_back(kite::WithParams(query));
    auto answer = kit::Fetch(kGetSongURL, [&] { return GetOk(run, address, options); });
    if (!answer) return std::unexpected(answer.error());
    return std::move(answer->Reply.Data);
}

// The same document POSTed as a JSON body, as current clients send it.
kit::Outcome<VkeyData> PostedKeys(const Context& run, const std::optional<Login>& login,
                                  const std::vector<std::string>& mids,
                                  const std::vector<std::string>& file_names) {
    const std::string body = GetVkeyData(kGuid, mids, file_names, login);
    auto answer = kit::Fetch(kPostSongURL, [&] {
        return PostMusicu(run, "/cgi-bin/musicu.fcg", body, KeyOptions(login)).EnsureStatusOk();
    });
    if (!answer) return std::unexpected(answer.error());
    return std::move(answer->Reply.Data);
}

// Today's signed call, which names a file for every mid; where the caller
// names none, the standard one, whose name holds the mid twice when the
// media mid is not known.
kit::Outcome<VkeyData> SignedKeys(const Context& run, const std::optional<Login>& login,
                                  const std::vector<std::string>& mids,
                                  const std::vector<std::string>& file_names) {
    std::vector<std::string> names = file_names;
    if (names.empty()) {
        for (const std::string& mid : mids) names.push_back("M500" + mid + mid + ".mp3");
    }
    const std::string body = NewUrlGetVkeyBody(kGuid, mids, names, login);
    auto answer = kit::Fetch(kGetSignedSongURL, [&] {
        return PostMusicu(run, "/cgi-bin/musics.fcg?sign=" + ZzcSign(body), body, KeyOptions(login))
            .EnsureStatusOk();
    });
    if (!answer) return std::unexpected(answer.error());
    return std::move(answer->Reply.Data);
}

// A route of the keys: the call with the run and the login.
template <auto kCall>
kit::Route<VkeyData, const std::vector<std::string>&, const std::vector<std::string>&> KeyRoute(
    std::string name, const Context& run, const std::optional<Login>& login) {
    return {std::move(name), [&run, &login](const std::vector<std::string>& mids,
                                            const std::vector<std::string>& file_names) {
                return kCall(run, login, mids, file_names);
            }};
}

}  // namespace

kit::Outcome<std::string> CheckSession(const Context& run) {
    static constexpr Step<LoginUserInfoResponse> kLoginUserInfo{
        .request = "SessionRequest", .name = "GetLoginUserInfo", .session_of = kSession};
    const std::optional<Login> login = LoginOf(run.config);
    if (!login) {
        return std::unexpected(kit::CallError{kit::Failure::kRefused,
                                              Error("the stored session holds no uin and key")});
    }
    const std::string body = MusicuBody("music.UserInfo.userInfoServer", "GetLoginUserInfo",
                                        nlohmann::ordered_json::object(), login);
    auto answer = kit::Fetch(kLoginUserInfo, [&] {
        return PostMusicu(run, "/cgi-bin/musicu.fcg", body, KeyOptions(login)).EnsureStatusOk();
    });
    if (!answer) return std::unexpected(answer.error());
    return std::string();
}

KeyRoutes::KeyRoutes(const Context& run)
    : login_(LoginOf(run.config)),
      routes_("SongURLRequest: GetSongURL",
              {KeyRoute<UnsignedKeys>("musicu", run, login_),
               KeyRoute<PostedKeys>("musicu post", run, login_),
               KeyRoute<SignedKeys>("musics", run, login_)},
              run.probe) {}

}  // namespace tunegrab::provider::qq
