#include "provider/migu/api.h"

#include <fmt/format.h>

#include "provider/context.h"
#include "provider/kit/call.h"
#include "provider/kit/pages.h"
#include "provider/kit/prepare.h"
#include "provider/kit/routes.h"

namespace tunegrab::provider::migu {
namespace {

template <class Answer>
using Step = kit::Step<Answer>;

template <class Answer>
bool NoResource(const Answer& answer) {
    return kit::Present(answer.Data).empty();
}

constexpr Step<SongIdResponse> kGetSongId{.request = "SongRequest",
                                          .name = "GetSongId",
                                          .empty =
                                              [](const SongIdResponse& answer) {
                                                  return answer.Items.empty() ||
                                                         !answer.Items.front() ||
                                                         answer.Items.front()->SongId.empty();
                                              },
                                          .empty_error = "empty song id"};
constexpr Step<SongResponse> kGetSong{.request = "SongRequest", .name = "GetSong"};
// The artist's name: its failed exchange is passed on as it is.
constexpr Step<ArtistResourceResponse> kGetArtistResource{
    .request = "ArtistRequest",
    .name = "GetArtistResource",
    .empty = NoResource<ArtistResourceResponse>,
    .empty_error = "empty artist resource",
    .wrap_exchange_error = false};
constexpr Step<ArtistResponse> kGetArtistSongs{
    .request = "ArtistRequest",
    .name = "GetArtistSongs",
    .empty =
        [](const ArtistResponse& answer) {
            const auto& contents = answer.Data.ContentItemList;
            return contents.empty() || !contents.front() || contents.front()->ItemList.empty();
        },
    .empty_error = "empty artist data"};
constexpr Step<AlbumResponse> kGetAlbumResource{.request = "AlbumRequest",
                                                .name = "GetAlbumResource",
                                                .empty = NoResource<AlbumResponse>,
                                                .empty_error = "empty album data"};
constexpr Step<PlaylistResponse> kGetPlaylistResource{.request = "PlaylistRequest",
                                                      .name = "GetPlaylistResource",
                                                      .empty = NoResource<PlaylistResponse>,
                                                      .empty_error = "empty playlist data"};
// A successful answer may still have no address.
constexpr Step<SongURLResponse> kGetSongURL{.request = "SongURLRequest", .name = "GetSongURL"};

// Today's catalogue calls.
constexpr Step<SongResponse> kGetSongResource{.request = "SongRequest",
                                              .name = "GetSongResource",
                                              .empty = NoResource<SongResponse>,
                                              .empty_error = "empty song data"};
constexpr Step<ContentSongsResponse> kGetSongsByContentId{.request = "SongRequest",
                                                          .name = "GetSongsByContentId",
                                                          .empty = NoResource<ContentSongsResponse>,
                                                          .empty_error = "empty song data"};
constexpr Step<SongPageResponse> kGetPlaylistSongs{.request = "PlaylistRequest",
                                                   .name = "GetPlaylistSongs"};
constexpr Step<ListInfoResponse> kGetPlaylistInfo{.request = "PlaylistRequest",
                                                  .name = "GetPlaylistInfo"};
constexpr Step<SongPageResponse> kGetAlbumSongs{.request = "AlbumRequest", .name = "GetAlbumSongs"};
constexpr Step<ListInfoResponse> kGetAlbumInfo{.request = "AlbumRequest", .name = "GetAlbumInfo"};
constexpr Step<SingerSongsResponse> kGetSingerSongs{.request = "ArtistRequest",
                                                    .name = "GetSingerSongs"};

kite::Value WebHeaders(const Settings& settings) {
    const std::string origin = "http://" + settings.web_host;
    return {{"Origin", origin}, {"Referer", origin}};
}

kite::Value AppHeaders(const Settings& settings) {
    const std::string origin = "https://" + settings.app_api_host;
    return {{"Origin", origin}, {"Referer", origin}};
}

// The exchange of a GET of the app API at the path, for kit::Call.
auto App(const Context& run, std::string_view path, const kite::Value& params,
         kite::Value headers) {
    return [&run, path, &params, headers = std::move(headers)] {
        return GetOk(run, "https://" + run.services.migu.app_api_host + std::string(path), params,
                     headers);
    };
}

auto App(const Context& run, std::string_view path, const kite::Value& params) {
    return App(run, path, params, AppHeaders(run.services.migu));
}

// The exchange of a GET of one of today's hosts at the path, with the
// headers the mobile site sends.
auto Mobile(const Context& run, const std::string& host, std::string_view path,
            const kite::Value& params) {
    return [&run, host, path, &params] {
        return GetOk(
            run, "https://" + host + std::string(path), params,
            {{"User-Agent",
              "Mozilla/5.0 (iPhone; CPU iPhone OS 16_6 like Mac OS X) AppleWebKit/605.1.15 "
              "(KHTML, like Gecko) Version/16.6 Mobile/15E148 Safari/604.1"},
             {"Referer", "https://m.music.migu.cn/"}});
    };
}

kit::Outcome<> NoSongs(std::string_view request, std::string_view kind) {
    return std::unexpected(kit::CallError{kit::Failure::kRefused,
                                          Error(fmt::format("{}: empty {} data", request, kind))});
}

// Every page of a playlist's or an album's songs, 50 a page.
kit::Outcome<SongList> SongPages(const Context& run, const Step<SongPageResponse>& step,
                                 std::string_view path, kite::Value params) {
    constexpr int kPageSize = 50;
    constexpr int kMostPages = 2000;
    params.Set("pageSize", std::to_string(kPageSize));
    return kit::EveryPage<std::optional<Song>>(
        kMostPages, [&](int page, std::size_t) -> kit::Outcome<kit::Page<std::optional<Song>>> {
            params.Set("pageNo", std::to_string(page + 1));
            SongPageResponse answer;
            if (auto got = kit::Call(
                    step, Mobile(run, run.services.migu.app_api_host, path, params), answer);
                !got) {
                return std::unexpected(got.error());
            }
            return kit::Page<std::optional<Song>>{std::move(answer.Data.Songs),
                                                  answer.Data.TotalCount};
        });
}

// A playlist's or an album's name from its info call: a failing call
// leaves it unnamed.
std::string ListName(const Context& run, const Step<ListInfoResponse>& step, std::string_view path,
                     const kite::Value& params) {
    ListInfoResponse info;
    if (!kit::Call(step, Mobile(run, run.services.migu.app_api_host, path, params), info)) {
        return "";
    }
    return info.Data.Title.empty() ? info.Data.AlbumName : info.Data.Title;
}

// An album or a playlist: the older resource call, then today's songs and
// name calls, which take the id under their own key.
template <class Collection>
struct ListRoutes {
    std::string_view step;   // "AlbumRequest: GetAlbum"
    std::string_view today;  // today's route's name
    const Step<ResourceResponse<Collection>>& resource;
    std::string_view resource_path;
    std::string_view id_key;
    const Step<SongPageResponse>& songs;
    std::string_view songs_path;
    const Step<ListInfoResponse>& info;
    std::string_view info_path;
    std::string_view kind;  // for "empty <kind> data"
};

const ListRoutes<Album> kAlbumList{
    "AlbumRequest: GetAlbum",
    "album/song",
    kGetAlbumResource,
    "/MIGUM2.0/v1.0/content/resourceinfo.do?needSimple=01&resourceType=2003",
    "albumId",
    kGetAlbumSongs,
    "/MIGUM3.0/resource/album/song/v2.0",
    kGetAlbumInfo,
    "/MIGUM3.0/resource/album/v2.0",
    "album"};
const ListRoutes<Playlist> kPlaylistList{
    "PlaylistRequest: GetPlaylist",
    "playlist/song",
    kGetPlaylistResource,
    "/MIGUM2.0/v1.0/content/resourceinfo.do?needSimple=01&resourceType=2021",
    "playlistId",
    kGetPlaylistSongs,
    "/MIGUM3.0/resource/playlist/song/v2.0",
    kGetPlaylistInfo,
    "/MIGUM3.0/resource/playlist/v2.0",
    "playlist"};

template <class Collection>
Result<> ListByRoutes(const Context& run, const ListRoutes<Collection>& list,
                      const kite::Value& params, ResourceResponse<Collection>& response) {
    return kit::TryRoutes(
        std::string(list.step),
        {{"resourceinfo",
          [&]() -> kit::Outcome<> {
              return kit::Call(list.resource, App(run, list.resource_path, params), response);
          }},
         {std::string(list.today),
          [&]() -> kit::Outcome<> {
              // Today's songs and name, as the older call's record.
              const kite::Value today{{std::string(list.id_key), params.Get("resourceId")}};
              auto songs = SongPages(run, list.songs, list.songs_path, today);
              if (!songs) return std::unexpected(songs.error());
              if (kit::Present(*songs).empty()) return NoSongs(list.songs.request, list.kind);
              Collection found;
              found.Title = ListName(run, list.info, list.info_path, today);
              found.SongItems = std::move(*songs);
              response.Data = {std::move(found)};
              return {};
          }}},
        run.probe);
}

}  // namespace

kite::Response GetOk(const Context& run, const std::string& address, const kite::Value& params,
                     const kite::Value& headers) {
    return run.client.GetWithStatusOk(Service::Migu, address,
                                      {kite::WithParams(params), kite::WithHeaders(headers)});
}

Result<SongResponse> GetSong(const Context& run, const std::string& id, IdForm form) {
    // The page's id goes under the name the page gave it.
    const std::string key = form == IdForm::kContentId ? "contentId"
                            : form == IdForm::kSongId  ? "songId"
                                                       : "copyrightId";
    const kite::Value params{{key, id}};
    SongResponse found;
    const auto by_song_id = [&](const std::string& song_id) {
        const kite::Value song_params{{"songId", song_id}};
        return kit::Call(
            kGetSong,
            App(run, "/MIGUM2.0/v2.0/content/querySongBySongId.do?contentId=0", song_params),
            found);
    };
    // Today's pages name the song by its content id or its song id.
    std::vector<kit::Route<void>> routes;
    if (form == IdForm::kContentId) {
        routes = {{"by-contentids", [&]() -> kit::Outcome<> {
                       ContentSongsResponse answer;
                       auto got =
                           kit::Call(kGetSongsByContentId,
                                     App(run, "/resource/song/by-contentids/v2.0", params), answer);
                       if (got) found.Data = std::move(answer.Data);
                       return got;
                   }}};
    } else if (form == IdForm::kSongId) {
        routes = {{"querySongBySongId", [&]() -> kit::Outcome<> { return by_song_id(id); }}};
    } else {
        routes = {
            {"audioPlayer",
             [&]() -> kit::Outcome<> {
                 SongIdResponse ids;
                 const std::string lookup = "http://" + run.services.migu.web_host +
                                            "/v3/api/music/audioPlayer/songs?type=1";
                 if (auto looked_up = kit::Call(
                         kGetSongId,
                         [&] { return GetOk(run, lookup, params, WebHeaders(run.services.migu)); },
                         ids);
                     !looked_up) {
                     return looked_up;
                 }
                 return by_song_id(ids.Items.front()->SongId);
             }},
            {"resourceinfo", [&]() -> kit::Outcome<> {
                 const kite::Value resource{{"resourceId", id}, {"resourceType", "2"}};
                 return kit::Call(kGetSongResource,
                                  Mobile(run, run.services.migu.resource_host,
                                         "/MIGUM2.0/v1.0/content/resourceinfo.do", resource),
                                  found);
             }}};
    }
    if (auto done = kit::TryRoutes("SongRequest: GetSong", std::move(routes), run.probe); !done) {
        return std::unexpected(done.error());
    }
    return found;
}

Result<Listing> GetArtist(const Context& run, const std::string& singer_id) {
    const kite::Value singer{{"singerId", singer_id}};
    Listing listing;
    auto done = kit::TryRoutes(
        "ArtistRequest: GetArtist",
        {{"singerSongs",
          [&]() -> kit::Outcome<> {
              ArtistResourceResponse resource;
              const kite::Value resource_params{{"resourceId", singer_id}};
              if (auto found = kit::Call(kGetArtistResource,
                                         App(run,
                                             "/MIGUM2.0/v1.0/content/resourceinfo.do?needSimple=01&"
                                             "resourceType=2002",
                                             resource_params),
                                         resource);
                  !found) {
                  return found;
              }
              ArtistResponse answer;
              if (auto found = kit::Call(kGetArtistSongs,
                                         App(run,
                                             "/MIGUM3.0/v1.0/template/singerSongs/release?"
                                             "pageNo=1&pageSize=50&templateVersion=2",
                                             singer),
                                         answer);
                  !found) {
                  return found;
              }
              listing.name = kit::Present(resource.Data).front().Singer;
              // Every second item, from the first; items without a song are
              // skipped.
              const auto& items = answer.Data.ContentItemList.front()->ItemList;
              for (std::size_t i = 0; i < items.size(); i += 2) {
                  if (items[i] && items[i]->Song) listing.songs.push_back(*items[i]->Song);
              }
              return {};
          }},
         {"singer_songs.do",
          [&]() -> kit::Outcome<> {
              // The same 50 songs.
              const kite::Value params{{"pageNo", "1"},
                                       {"pageSize", "50"},
                                       {"resourceType", "2"},
                                       {"singerId", singer_id}};
              SingerSongsResponse answer;
              if (auto found = kit::Call(kGetSingerSongs,
                                         Mobile(run, run.services.migu.musicapp_host,
                                                "/MIGUM2.0/v1.0/content/singer_songs.do", params),
                                         answer);
                  !found) {
                  return found;
              }
              listing.songs = kit::Present(answer.Songs);
              if (listing.songs.empty()) return NoSongs("ArtistRequest", "artist");
              listing.name = answer.Singer.Text;
              return {};
          }}},
        run.probe);
    if (!done) return std::unexpected(done.error());
    return listing;
}

Result<AlbumResponse> GetAlbum(const Context& run, const std::string& id) {
    const kite::Value params{{"resourceId", id}};
    AlbumResponse found;
    if (auto done = ListByRoutes(run, kAlbumList, params, found); !done) {
        return std::unexpected(done.error());
    }
    return found;
}

Result<PlaylistResponse> GetPlaylist(const Context& run, const std::string& id) {
    const kite::Value params{{"resourceId", id}};
    PlaylistResponse found;
    if (auto done = ListByRoutes(run, kPlaylistList, params, found); !done) {
        return std::unexpected(done.error());
    }
    return found;
}

kite::Value ListenQuery(const Song& song) {
    return {{"albumId", song.AlbumId},
            {"contentId", song.ContentId},
            {"copyrightId", song.CopyrightId},
            {"lowerQualityContentId", song.ContentId},
            {"resourceType", song.ResourceType}};
}

namespace {

kit::Outcome<SongURLResponse> ListenOlder(const Context& run, const Song& song,
                                          std::string_view tone) {
    kite::Value query = ListenQuery(song);
    // The older call's own quality stands unless another is asked for.
    if (tone != "HQ") query.Set("toneFlag", std::string(tone));
    kite::Value headers = AppHeaders(run.services.migu);
    headers.Set("channel", "1974356");
    return kit::Fetch(kGetSongURL,
                      App(run, "/MIGUM2.0/v2.0/content/listen-url?netType=01&toneFlag=HQ", query,
                          std::move(headers)));
}

// Today's calls take the same query.
kite::Value TodaysListenQuery(const Song& song, std::string_view tone) {
    return {{"netType", "01"},
            {"resourceType", "2"},
            {"copyrightId", song.CopyrightId},
            {"contentId", song.ContentId},
            {"toneFlag", std::string(tone)}};
}

kit::Outcome<SongURLResponse> ListenPc(const Context& run, const Song& song,
                                       std::string_view tone) {
    const kite::Value params = TodaysListenQuery(song, tone);
    kite::Value headers = AppHeaders(run.services.migu);
    headers.Set("channel", "0146951");
    headers.Set("uid", "1234");
    return kit::Fetch(kGetSongURL, App(run, "/MIGUM3.0/strategy/pc/listen/v1.0?scene=", params,
                                       std::move(headers)));
}

kit::Outcome<SongURLResponse> ListenV21(const Context& run, const Song& song,
                                        std::string_view tone) {
    const kite::Value params = TodaysListenQuery(song, tone);
    kite::Value headers = AppHeaders(run.services.migu);
    headers.Set("channel", "0146832");
    headers.Set("version", "7.41.13");
    return kit::Fetch(kGetSongURL,
                      App(run, "/MIGUM2.0/v2.1/content/listen-url", params, std::move(headers)));
}

// The same pc call as the web player of 2026 sends it (one header).
kit::Outcome<SongURLResponse> ListenPcX031(const Context& run, const Song& song,
                                           std::string_view tone) {
    const kite::Value params = TodaysListenQuery(song, tone);
    kite::Value headers = AppHeaders(run.services.migu);
    headers.Set("Channel", "014X031");
    return kit::Fetch(kGetSongURL, App(run, "/MIGUM3.0/strategy/pc/listen/v1.0?scene=", params,
                                       std::move(headers)));
}

// A listen call that answers with a redirect to the file: the address is
// its Location. No capture of these answers: built from the notes.
kit::Outcome<SongURLResponse> Redirected(const Context& run, const std::string& host,
                                         std::string_view path, const kite::Value& params) {
    kite::Response answer =
        run.client.Request(Service::Migu, "GET", "https://" + host + std::string(path),
                           {kite::WithParams(params), kite::WithoutRedirects()});
    if (!answer.R) {
        return std::unexpected(kit::CallError{
            kit::Failure::kTransient, Wrap(*answer.Err, "SongURLRequest: {}", *answer.Err)});
    }
    const int status = answer.R->StatusCode;
    const std::string location = answer.R->Location();
    answer.R->Body.Close();
    // A 200 gives no file, as an empty address of the other calls does.
    if (status == 200) return SongURLResponse{};
    if (status < 300 || status > 399 || location.empty()) {
        return std::unexpected(kit::CallError{
            kit::Failure::kRefused,
            Errorf("SongURLRequest: {} answered {} without a file to go to", host, status)});
    }
    SongURLResponse found;
    found.Data.URL = location;
    return found;
}

kit::Outcome<SongURLResponse> ListenSongV23(const Context& run, const Song& song,
                                            std::string_view tone) {
    return Redirected(run, run.services.migu.musicapp_host, "/strategy/listen-song/v2.3",
                      TodaysListenQuery(song, tone));
}

kit::Outcome<SongURLResponse> ListenSongDo(const Context& run, const Song& song,
                                           std::string_view tone) {
    kite::Value params = TodaysListenQuery(song, tone);
    params.Set("channel", "0146921");
    return Redirected(run, run.services.migu.pd_host, "/MIGUM2.0/v1.0/content/sub/listenSong.do",
                      params);
}

}  // namespace

const std::array<ListenRoute, 6> kListenRoutes = {{
    {"listen-url", ListenOlder, true},
    {"pc/listen", ListenPc, false},
    {"listen-url v2.1", ListenV21, false},
    {"pc/listen 014X031", ListenPcX031, false},
    {"listen-song v2.3", ListenSongV23, false},
    {"listenSong.do", ListenSongDo, false},
}};

}  // namespace tunegrab::provider::migu
