/*
 * Sends the NetEase requests and reads their answers into records. A catalogue or address function
 * fills a parameter record, Post wraps it as an exchange, and kit::Fetch runs that under a
 * constant Step that names the call. PostWeapi encrypts the record's JSON and passes the two
 * resulting fields to PostApi, which posts the form and checks the status. The playlist has a
 * second route that goes to PostApi directly, without encryption. Lyrics are treated as optional,
 * so their failure becomes an empty text.
 */
#include "provider/netease/api.h"

#include "provider/context.h"
#include "provider/kit/call.h"
#include "provider/kit/prepare.h"
#include "provider/kit/routes.h"
#include "provider/netease/crypto.h"
#include "scribe/scribe.h"

namespace tunegrab::provider::netease {
namespace {

template <class Answer>
using Step = kit::Step<Answer>;

// Every call of the catalogue and the addresses carries the stored session.
constexpr std::string_view kSession = "NetEase";
constexpr Step<SongResponse> kGetSong{
    .request = "SongRequest", .name = "GetSong", .session_of = kSession};
constexpr Step<SongURLResponse> kGetSongURL{
    .request = "SongURLRequest", .name = "GetSongURL", .session_of = kSession};
constexpr Step<DownloadURLResponse> kGetDownloadURL{
    .request = "DownloadURLRequest", .name = "GetDownloadURL", .session_of = kSession};
constexpr Step<SongURLResponse> kGetLevelledSongURL{
    .request = "LevelledSongURLRequest", .name = "GetSongURL", .session_of = kSession};
// The emptiness test looks at the list as kit::Present returns it, the same view of a list that
// GetSongs gives its callers. The album and playlist steps do likewise; the song and address steps
// set no such test.
constexpr Step<ArtistResponse> kGetArtist{
    .request = "ArtistRequest",
    .name = "GetArtist",
    .empty = [](const ArtistResponse& answer) { return kit::Present(answer.HotSongs).empty(); },
    .empty_error = "empty artist data",
    .session_of = kSession};
constexpr Step<AlbumResponse> kGetAlbum{
    .request = "AlbumRequest",
    .name = "GetAlbum",
    .empty = [](const AlbumResponse& answer) { return kit::Present(answer.Songs).empty(); },
    .empty_error = "empty album data",
    .session_of = kSession};
constexpr Step<PlaylistResponse> kGetPlaylist{
    .request = "PlaylistRequest",
    .name = "GetPlaylist",
    .empty =
        [](const PlaylistResponse& answer) {
            return kit::Present(answer.Playlist.TrackIds).empty();
        },
    .empty_error = "empty playlist data",
    .session_of = kSession};

// Differs from the steps above in two ways: it names no stored session, and it sets its own limit
// on the size of the answer.
constexpr kit::Step<LyricResponse> kGetLyric{
    .request = "LyricRequest", .name = "GetLyric", .most_bytes = fetch::kMostLyricAnswerBytes};

// The exchange of an encrypted post of the parameter record, for kit::Call.
template <class Params>
auto Post(const Context& run, std::string path, const Params& params) {
    // The closure owns the path, because callers build it as a temporary, but refers to the run
    // and the parameters. The record must therefore outlive the exchange, which is why callers
    // keep it in a local variable until kit::Fetch returns. Calling the closure again encrypts the
    // record afresh, with a new second key.
    return [&run, path = std::move(path), &params] { return PostWeapi(run, path, params); };
}

}  // namespace

kite::Response PostWeapi(const Context& run, std::string_view path,
                         const nlohmann::ordered_json& params,
                         std::vector<kite::RequestOption> options) {
    auto encrypted = Encrypt(run.services.netease, utils::WriteJson(params, -1));
    if (!encrypted) {
        // The failure travels in the response's Err, so a caller handles it like an error of the
        // request itself.
        kite::Response failed;
        failed.Err = encrypted.error();
        return failed;
    }
    return PostApi(run, path, {{"params", encrypted->params}, {"encSecKey", encrypted->encSecKey}},
                   std::move(options));
}

kite::Response PostApi(const Context& run, std::string_view path, const kite::Value& form,
                       std::vector<kite::RequestOption> options) {
    // The path is joined directly to the host, so it must begin with a slash.
    const std::string address = "https://" + run.services.netease.web_host + std::string(path);
    options.push_back(kite::WithForm(form));
    kite::Response answer = run.client.Request(Service::NetEase, "POST", address, options);
    // Still 503 after the client's retries: the service's way of saying
    // "too many", not a fault of the page.
    if (answer.R && answer.R->StatusCode == 503 && !answer.Err) {
        // Set before EnsureStatus is reached, so that a 503 carries the explanation as well as the
        // status text. An error that is already in the response is left as it is.
        answer.Err = Errorf("{} ({})", kite::UnexpectedStatus(*answer.R).Text(), kRiskControlText);
        return answer;
    }
    return std::move(answer.EnsureStatus(200));
}

std::string FetchLyrics(const Context& run, std::int64_t id) {
    // Built as JSON rather than as a parameter record because the PostWeapi overload for records
    // takes no request options, and this call needs the side-call ones.
    nlohmann::ordered_json params;
    params["id"] = id;
    params["lv"] = -1;
    params["kv"] = -1;
    params["tv"] = -1;
    params["csrf_token"] = "";
    LyricResponse answer;
    // An extra of the track: a slow answer never holds it.
    const auto exchange = [&] {
        return PostWeapi(run, "/weapi/song/lyric", params, run.client.SideCallOptions());
    };
    if (auto got = kit::Call(kGetLyric, exchange, answer); !got) {
        // Logged at debug level and answered with an empty text, so the caller cannot tell a
        // failed call from a song without lyrics.
        scribe::Debugf("no lyrics of {}: {}", static_cast<long long>(id), got.error().error.Text());
        return "";
    }
    return answer.Lrc.Lyric;
}

Result<std::vector<Song>> GetSongs(const Context& run, const std::vector<std::int64_t>& ids) {
    auto list = nlohmann::ordered_json::array();
    // Builds one object for each id: 5 and 7 become [{"id":5},{"id":7}]. The list is then written
    // out as text, so the record carries it as a string and not as a nested array.
    for (const std::int64_t id : ids) list.push_back({{"id", id}});
    SongParams params;
    params.C = utils::WriteJson(list, -1);
    auto answer = kit::Fetch(kGetSong, Post(run, "/weapi/v3/song/detail", params));
    if (!answer) return std::unexpected(answer.error().error);
    // Nothing compares the songs with the ids asked for. The result may be shorter than the list
    // of ids, so do not pair the two by position.
    return kit::Present(answer->Songs);
}

kit::Outcome<SongURLResponse> GetSongURLs(const Context& run,
                                          const std::vector<std::int64_t>& ids) {
    SongURLParams params;
    // The ids go in as the text of one JSON array, so a single call covers the whole list. The
    // result stays an Outcome, unlike that of GetSongs, so the caller still sees which kind of
    // failure it was.
    params.Ids = utils::WriteJson(nlohmann::ordered_json(ids), -1);
    params.Br = 128000;
    return kit::Fetch(kGetSongURL, Post(run, "/weapi/song/enhance/player/url", params));
}

kit::Outcome<SongURLResponse> GetLevelledSongURLs(const Context& run,
                                                  const std::vector<std::int64_t>& ids,
                                                  std::string level, std::string csrf_token) {
    LevelledSongURLParams params;
    params.Ids = utils::WriteJson(nlohmann::ordered_json(ids), -1);
    params.Level = std::move(level);
    params.CsrfToken = std::move(csrf_token);
    return kit::Fetch(kGetLevelledSongURL, Post(run, "/weapi/song/enhance/player/url/v1", params));
}

kit::Outcome<DownloadURLResponse> GetDownloadURL(const Context& run, std::int64_t id,
                                                 std::string level, std::string csrf_token) {
    // Takes a single id where the address calls take a list, so several songs need several calls.
    DownloadURLParams params;
    params.Id = id;
    params.Level = std::move(level);
    params.CsrfToken = std::move(csrf_token);
    return kit::Fetch(kGetDownloadURL, Post(run, "/weapi/song/enhance/download/url/v1", params),
                      std::to_string(id));
}

Result<ArtistResponse> GetArtist(const Context& run, std::int64_t id) {
    const ArtistParams params;
    // The id is part of the path here, and the record holds just its defaults. kit::Plain turns
    // the Outcome into the Result that page code works with, as in GetAlbum.
    return kit::Plain(kit::Fetch(kGetArtist,
                                 Post(run, "/weapi/v1/artist/" + std::to_string(id), params),
                                 std::to_string(id)));
}

Result<AlbumResponse> GetAlbum(const Context& run, std::int64_t id) {
    const AlbumParams params;
    return kit::Plain(kit::Fetch(
        kGetAlbum, Post(run, "/weapi/v1/album/" + std::to_string(id), params), std::to_string(id)));
}

Result<PlaylistResponse> GetPlaylist(const Context& run, std::int64_t id) {
    PlaylistParams params;
    params.Id = id;
    const std::string number = std::to_string(id);
    PlaylistResponse found;
    // The routes return an Outcome without a value, so this helper moves a good answer into
    // `found` and passes on just success or the error. A failed route leaves `found` untouched.
    const auto into = [&found](kit::Outcome<PlaylistResponse> answer) -> kit::Outcome<> {
        if (!answer) return std::unexpected(answer.error());
        found = std::move(*answer);
        return {};
    };
    // The call of current clients after the original one: the plain API's
    // form of it, every track id of the list asked for.
    auto done = kit::TryRoutes(
        "PlaylistRequest: GetPlaylist",
        {{"v3",
          [&] {
              return into(
                  kit::Fetch(kGetPlaylist, Post(run, "/weapi/v3/playlist/detail", params), number));
          }},
         {"v6",
          [&] {
              // Uses the same step as v3, so the answer is read into the same record and is held
              // to the same emptiness test. Only the exchange differs: a plain form in place of
              // the encrypted record.
              return into(kit::Fetch(
                  kGetPlaylist,
                  [&] {
                      return PostApi(run, "/api/v6/playlist/detail",
                                     {{"id", number}, {"n", "100000"}, {"s", "8"}});
                  },
                  number));
          }}},
        run.probe);
    // `found` is meaningful only after a route has succeeded, so the error is checked before it is
    // returned.
    if (!done) return std::unexpected(done.error());
    return found;
}

}  // namespace tunegrab::provider::netease
