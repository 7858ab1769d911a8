#include "provider/kuwo/api.h"

#include <fmt/format.h>

#include <array>
#include <functional>
#include <random>

#include "provider/context.h"
#include "provider/kit/call.h"
#include "provider/kit/prepare.h"
#include "provider/kit/routes.h"
#include "provider/kuwo/secret.h"
#include "scribe/scribe.h"
#include "utils/random.h"

namespace tunegrab::provider::kuwo {
namespace {

template <class Answer>
using Step = kit::Step<Answer>;

template <class Answer>
bool NoSongs(const Answer& answer) {
    return kit::Present(answer.Data.MusicList).empty();
}

// The web host's catalogue asks for a token today: {"success":false,
// "message":"CSRF Token Not Found!"}, without a code. That call is gone.
bool AsksForAToken(const nlohmann::json& json) {
    return json.is_object() && json.contains("success") && json["success"] == false &&
           !json.contains("code");
}

constexpr Step<SongResponse> kGetSong{
    .request = "SongRequest",
    .name = "GetSong",
    .empty = [](const SongResponse& answer) { return !answer.Data; },
    .empty_error = "empty song data",
    .dead = AsksForAToken};
// The artist's name: its failed exchange is passed on as it is.
constexpr Step<ArtistInfoResponse> kGetArtistInfo{.request = "ArtistRequest",
                                                  .name = "GetArtistInfo",
                                                  .wrap_exchange_error = false,
                                                  .dead = AsksForAToken};
constexpr Step<ArtistResponse> kGetArtistSongs{
    .request = "ArtistRequest",
    .name = "GetArtistSongs",
    .empty = [](const ArtistResponse& answer) { return kit::Present(answer.Data.List).empty(); },
    .empty_error = "empty artist data",
    .dead = AsksForAToken};
constexpr Step<AlbumResponse> kGetAlbum{.request = "AlbumRequest",
                                        .name = "GetAlbum",
                                        .empty = NoSongs<AlbumResponse>,
                                        .empty_error = "empty album data",
                                        .dead = AsksForAToken};
constexpr Step<PlaylistResponse> kGetPlaylist{.request = "PlaylistRequest",
                                              .name = "GetPlaylist",
                                              .empty = NoSongs<PlaylistResponse>,
                                              .empty_error = "empty playlist data",
                                              .dead = AsksForAToken};
constexpr Step<SongURLResponse> kGetSongURL{
    .request = "SongURLRequest",
    .name = "GetSongURL",
    .empty = [](const SongURLResponse& answer) { return answer.URL.empty(); },
    .empty_error = "song url unavailable"};

// The mobile call answers a song with 200, an unknown one with 404 and a
// region it does not serve with 407; any other code refuses the player
// build itself, for every song: that build is gone.
bool RefusesTheBuild(const nlohmann::json& json) {
    if (!json.is_object() || !json.contains("code") || !json["code"].is_number_integer()) {
        return false;
    }
    const auto code = json["code"].get<std::int64_t>();
    return code != 200 && code != 404 && code != 407;
}

constexpr Step<MobileURLResponse> kGetMobileURL{
    .request = "MobileURLRequest", .name = "GetSongURL", .dead = RefusesTheBuild};

// The exchange of a GET of the web API at the path, for kit::Call.
auto Get(const Context& run, std::string_view path, const kite::Value& params) {
    return [&run, path, &params] { return GetWebApi(run, path, params); };
}

// The same on the wapi host, which needs no token.
auto GetWapi(const Context& run, std::string_view path, const kite::Value& params) {
    return [&run, path, &params] {
        return run.client.GetWithStatusOk(
            Service::Kuwo, "http://" + run.services.kuwo.wapi_host + std::string(path),
            {kite::WithParams(params)});
    };
}

// A random version-4 UUID, as the web player sends with each request.
std::string RandomRequestId(std::mt19937_64& random) {
    std::uniform_int_distribution<int> nibble(0, 15);
    std::string id;
    for (const char c : std::string_view("xxxxxxxx-xxxx-4xxx-yxxx-xxxxxxxxxxxx")) {
        const int value = c == 'y' ? (nibble(random) & 0x3) | 0x8 : nibble(random);
        id += c == 'x' || c == 'y' ? "0123456789abcdef"[value] : c;
    }
    return id;
}

// The web host's token: the value of its cookie of that name, set by its
// front page.
kit::Outcome<std::string> TokenCookie(const Context& run) {
    kite::Response page =
        run.client.GetWithStatusOk(Service::Kuwo, "http://" + run.services.kuwo.web_host + "/", {});
    // Without its token this route cannot work for any page.
    if (page.Err) return std::unexpected(kit::CallError{kit::Failure::kGone, *page.Err});
    for (const kite::Cookie& cookie : page.Cookies()) {
        if (cookie.Name == run.services.kuwo.token_cookie && !cookie.Value.empty()) {
            return cookie.Value;
        }
    }
    return std::unexpected(kit::CallError{
        kit::Failure::kGone, Error("the front page sets no " + run.services.kuwo.token_cookie)});
}

// The call with the token: its cookie (in the jar since the front page set
// it), the Secret made from it, and the query the web player adds.
template <class Answer>
kit::Outcome<> WithToken(const Context& run, const Step<Answer>& step, const std::string& web_path,
                         kite::Value params, Answer& answer) {
    auto token = TokenCookie(run);
    if (!token) return std::unexpected(token.error());
    std::mt19937_64& random = utils::ThreadRandom();
    const auto salt = std::uniform_int_distribution<std::uint32_t>(0, 99'999'999)(random);
    auto secret = KuwoSecret(run.services.kuwo.token_cookie, *token, salt);
    if (!secret) return std::unexpected(kit::CallError{kit::Failure::kGone, secret.error()});
    params.Set("httpsStatus", "1");
    params.Set("reqId", RandomRequestId(random));
    return kit::Call(
        step,
        [&] {
            return run.client.GetWithStatusOk(
                Service::Kuwo, "http://" + run.services.kuwo.web_host + web_path,
                {kite::WithParams(params), kite::WithHeaders({{"Secret", *secret}})});
        },
        answer);
}

// The call on the web host as it always was (path with its fixed query);
// where that asks for a token, the same with the token; and the same path
// on wapi, which needs none.
template <class Answer>
Result<> Catalogue(const Context& run, const Step<Answer>& step, std::string_view path,
                   std::string_view fixed_query, const kite::Value& params, Answer& answer,
                   const std::function<kit::Outcome<>(Answer&)>& from_wapi) {
    const std::string web_path = std::string(path) + std::string(fixed_query);
    return kit::TryRoutes(
        fmt::format("{}: {}", step.request, step.name),
        {{"www", [&] { return kit::Call(step, Get(run, web_path, params), answer); }},
         {"token", [&] { return WithToken(run, step, web_path, params, answer); }},
         {"wapi", [&] { return from_wapi(answer); }}},
        run.probe);
}

// One wapi call with the parameters.
template <class Answer>
std::function<kit::Outcome<>(Answer&)> WapiOnce(const Context& run, const Step<Answer>& step,
                                                std::string path, kite::Value params) {
    return [&run, &step, path = std::move(path), params = std::move(params)](Answer& answer) {
        return kit::Call(step, GetWapi(run, path, params), answer);
    };
}

// Every page of a wapi list, 100 at a time (its most), until the list has
// the total the answer names or a page comes empty.
template <class Answer>
std::function<kit::Outcome<>(Answer&)> WapiPages(const Context& run, const Step<Answer>& step,
                                                 std::string path, kite::Value params) {
    return [&run, &step, path = std::move(path),
            params = std::move(params)](Answer& answer) mutable -> kit::Outcome<> {
        constexpr int kPageSize = 100;
        constexpr int kMostPages = 1000;  // 100,000 songs, far beyond any list
        SongList all;
        for (int page = 1; page <= kMostPages; ++page) {
            params.Set("pn", std::to_string(page));
            params.Set("rn", std::to_string(kPageSize));
            Answer got;
            if (auto done = kit::Call(step, GetWapi(run, path, params), got); !done) {
                // A later page that fails ends the list as far as it came.
                if (page > 1) break;
                return done;
            }
            const std::size_t before = all.size();
            for (auto& song : got.Data.MusicList) all.push_back(std::move(song));
            if (page == 1) answer = std::move(got);
            if (all.size() == before ||
                static_cast<std::int64_t>(all.size()) >= answer.Data.Total.Value) {
                break;
            }
        }
        answer.Data.MusicList = std::move(all);
        return {};
    };
}

}  // namespace

kite::Response GetWebApi(const Context& run, std::string_view path, const kite::Value& params) {
    const std::string address = "http://" + run.services.kuwo.web_host + std::string(path);
    return run.client.GetWithStatusOk(Service::Kuwo, address, {kite::WithParams(params)});
}

Result<Song> GetSong(const Context& run, const std::string& mid) {
    const kite::Value params{{"mid", mid}};
    SongResponse answer;
    if (auto done =
            Catalogue<SongResponse>(run, kGetSong, "/api/www/music/musicInfo", "", params, answer,
                                    WapiOnce(run, kGetSong, "/api/www/music/musicInfo", params));
        !done) {
        return std::unexpected(done.error());
    }
    return std::move(*answer.Data);
}

Result<Listing> GetArtist(const Context& run, const std::string& artist_id) {
    ArtistInfoResponse info;
    const kite::Value params{{"artistid", artist_id}};
    if (auto found = Catalogue<ArtistInfoResponse>(
            run, kGetArtistInfo, "/api/www/artist/artist", "", params, info,
            WapiOnce(run, kGetArtistInfo, "/api/www/artist/artist", params));
        !found) {
        return std::unexpected(found.error());
    }
    kite::Value first_fifty = params;
    first_fifty.Set("pn", "1");
    first_fifty.Set("rn", "50");
    ArtistResponse answer;
    if (auto done = Catalogue<ArtistResponse>(
            run, kGetArtistSongs, "/api/www/artist/artistMusic", "?pn=1&rn=50", params, answer,
            WapiOnce(run, kGetArtistSongs, "/api/www/artist/artistMusic", first_fifty));
        !done) {
        return std::unexpected(done.error());
    }
    return Listing{info.Data.Name, kit::Present(answer.Data.List)};
}

namespace {

// Every song of an album or playlist, with its name.
template <class Answer, class Data>
Result<Listing> WholeList(const Context& run, const Step<Answer>& step, const std::string& path,
                          const kite::Value& params, std::string Data::*name) {
    Answer answer;
    if (auto done = Catalogue<Answer>(run, step, path, "?pn=1&rn=9999", params, answer,
                                      WapiPages(run, step, path, params));
        !done) {
        return std::unexpected(done.error());
    }
    return Listing{answer.Data.*name, kit::Present(answer.Data.MusicList)};
}

}  // namespace

Result<Listing> GetAlbum(const Context& run, const std::string& album_id) {
    return WholeList(run, kGetAlbum, "/api/www/album/albumInfo", {{"albumId", album_id}},
                     &AlbumData::Album);
}

Result<Listing> GetPlaylist(const Context& run, const std::string& playlist_id) {
    return WholeList(run, kGetPlaylist, "/api/www/playlist/playListInfo", {{"pid", playlist_id}},
                     &PlaylistData::Name);
}

kit::Outcome<std::string> GetSongURL(const Context& run, std::int64_t rid) {
    const kite::Value params{{"rid", std::to_string(rid)}};
    auto answer = kit::Fetch(
        kGetSongURL, Get(run, "/url?format=mp3&response=url&type=convert_url3&br=128kmp3", params));
    if (!answer) return std::unexpected(answer.error());
    return std::move(answer->URL);
}

std::vector<MobileSource> MobileSources(const Settings& settings) {
    if (!settings.mobile_source.empty()) return {{"mobi.s", settings.mobile_source, ""}};
    return {{"mobi.s 5.0.0.0", "kwplayer_ar_5.0.0.0_B_jiakong_vh.apk", ""},
            {"mobi.s car 6.0.0.9", "kwplayercar_ar_6.0.0.9_B_jiakong_vh.apk", "PC"},
            {"mobi.s 5.1.0.0", "kwplayer_ar_5.1.0.0_B_jiakong_vh.apk", ""}};
}

kit::Outcome<MobileFile> GetMobileURL(const Context& run, const MobileSource& source,
                                      std::int64_t rid, std::int64_t seconds,
                                      conf::Quality quality) {
    struct Level {
        conf::Quality quality;
        std::int64_t bitrate;
        std::string_view br;
    };
    static constexpr std::array<Level, 4> kLevels = {
        {{conf::Quality::kStandard, 128, "128kmp3"},
         {conf::Quality::kHigher, 192, "192kmp3"},
         {conf::Quality::kExhigh, 320, "320kmp3"},
         {conf::Quality::kLossless, 2000, "2000kflac"}}};
    Level level = kLevels[0];
    for (const Level& known : kLevels) {
        if (known.quality == conf::AtMost(quality, conf::Quality::kLossless)) level = known;
    }
    kite::Value params{{"f", "web"},
                       {"type", "convert_url_with_sign"},
                       {"rid", std::to_string(rid)},
                       {"br", std::string(level.br)},
                       {"source", source.source},
                       {"user", "0"}};
    if (!source.from.empty()) params.Set("from", source.from);
    const std::string address = "http://" + run.services.kuwo.mobile_host + "/mobi.s";
    MobileURLResponse answer;
    auto called = kit::Call(
        kGetMobileURL,
        [&] {
            return run.client.GetWithStatusOk(Service::Kuwo, address, {kite::WithParams(params)});
        },
        answer);
    if (!called) {
        if (answer.Code == 407) return std::unexpected(kit::Unavailable(answer.Text()));
        return std::unexpected(called.error());
    }
    if (!answer.Data || answer.Data->URL.empty() || answer.Data->URL == "None") {
        return std::unexpected(kit::CallError{kit::Failure::kRefused,
                                              Error("MobileURLRequest: song url unavailable")});
    }
    // A short clip or an advert stands in for songs Kuwo will not give: of
    // another song, at bitrate 1, or far shorter than the song (a spoken
    // "free listening enabled", a "play it in the latest app").
    const std::int64_t clip = kit::SaneSeconds(answer.Data->Duration.Value);
    const std::int64_t song_seconds = kit::SaneSeconds(seconds);
    if (answer.Data->Rid != rid || answer.Data->Bitrate == 1 ||
        (clip > 0 && song_seconds > 0 && clip * 2 < song_seconds)) {
        return std::unexpected(kit::Unavailable("Kuwo offers only a placeholder for this song"));
    }
    if (answer.Data->Bitrate < level.bitrate) {
        scribe::Debugf("MobileURLRequest: {} comes at {} kbit/s, not the {} asked for",
                       static_cast<long long>(rid), static_cast<long long>(answer.Data->Bitrate),
                       static_cast<long long>(level.bitrate));
    }
    // The query writes "=" as "$"; the file comes without it.
    std::string url = answer.Data->URL;
    if (const std::size_t query = url.find('?');
        query != std::string::npos && url.find('$', query) != std::string::npos) {
        url.resize(query);
    }
    return MobileFile{std::move(url), answer.Data->Format};
}

}  // namespace tunegrab::provider::kuwo
