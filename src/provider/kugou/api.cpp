#include "provider/kugou/api.h"

#include "conf/settings.h"
#include "provider/client.h"
#include "provider/prepare.h"
#include "scribe/scribe.h"
#include "utils/digest.h"

namespace tunegrab::provider::kugou {
namespace {

const conf::Settings& Settings() { return conf::GetSettings(); }

// Origin and Referer naming the host that the request goes to.
kite::RequestOption FromHost(const std::string& host) {
    return kite::WithHeaders({{"Origin", "http://" + host}, {"Referer", "http://" + host}});
}

std::string Catalogue(std::string_view path) {
    return "http://" + Settings().kugou_catalogue_api_host + std::string(path);
}

// The info-then-songs steps that the singer, album and playlist share.
struct PageSteps {
    std::string_view request;  // "ArtistRequest"
    std::string_view info_step;
    std::string_view songs_step;
    std::string_view info_path;
    std::string_view info_parameter;
    std::string_view songs_path;
    bool songs_from_host;  // whether the songs request carries Origin and Referer
    std::string_view empty_error;
};

template <class Info, class Name>
Result<> RunPage(const PageSteps& steps, const std::string& id, const kite::Value& params,
                 std::string& name, const Name& name_of, SongsResponse& response) {
    const std::string host = Settings().kugou_catalogue_api_host;
    scribe::Debugf("%s: send %s api request", std::string(steps.request),
                   std::string(steps.info_step));
    Info info;
    if (auto decoded =
            request(Catalogue(steps.info_path),
                    {kite::WithParams({{std::string(steps.info_parameter), id}}), FromHost(host)})
                .JSON(info);
        !decoded) {
        return decoded;
    }
    if (info.Status != 1) {
        return std::unexpected(Errorf("%s: %s api status error: %d: %s", std::string(steps.request),
                                      std::string(steps.info_step), info.Status, info.Error));
    }
    name = name_of(info.Data);

    scribe::Debugf("%s: send %s api request", std::string(steps.request),
                   std::string(steps.songs_step));
    std::vector<kite::RequestOption> options = {kite::WithParams(params)};
    if (steps.songs_from_host) options.push_back(FromHost(host));
    if (auto decoded = request(Catalogue(steps.songs_path), options).JSON(response); !decoded) {
        return std::unexpected(Errorf("%s: %s api request error: %w", std::string(steps.request),
                                      std::string(steps.songs_step), decoded.error()));
    }
    if (response.Status != 1) {
        return std::unexpected(Errorf("%s: %s api status error: %d: %s", std::string(steps.request),
                                      std::string(steps.songs_step), response.Status,
                                      response.Error));
    }
    if (Present(response.Data.Info).empty())
        return std::unexpected(Error(std::string(steps.empty_error)));
    return {};
}

}  // namespace

kite::Response request(const std::string& address,
                       const std::vector<kite::RequestOption>& options) {
    return GetWithStatusOk(Kugou, address, options);
}

Result<> SongRequest::Do() {
    scribe::Debug("SongRequest: send GetSong api request");
    const std::string host = Settings().kugou_mobile_api_host;
    if (auto decoded = request("http://" + host + "/api/v1/song/get_song_info?cmd=playInfo",
                               {kite::WithParams(Params), FromHost(host)})
                           .JSON(Response);
        !decoded) {
        return std::unexpected(
            Errorf("SongRequest: GetSong api request error: %w", decoded.error()));
    }
    if (Response.Status != 1) {
        return std::unexpected(Errorf("SongRequest: GetSong api status error: %d: %s",
                                      Response.Status, Response.Error));
    }
    return {};
}

Result<> ArtistRequest::Do() {
    static constexpr PageSteps kSteps{"ArtistRequest",
                                      "GetArtistInfo",
                                      "GetArtistSongs",
                                      "/api/v3/singer/info",
                                      "singerid",
                                      "/api/v3/singer/song?page=1&pagesize=50",
                                      true,
                                      "ArtistRequest: empty artist data"};
    return RunPage<ArtistInfoResponse>(
        kSteps, SingerId, Params, SingerName, [](const Artist& data) { return data.SingerName; },
        Response);
}

Result<> AlbumRequest::Do() {
    static constexpr PageSteps kSteps{"AlbumRequest",
                                      "GetAlbumInfo",
                                      "GetAlbumSongs",
                                      "/api/v3/album/info",
                                      "albumid",
                                      "/api/v3/album/song?page=1&pagesize=-1",
                                      true,
                                      "AlbumRequest: empty album data"};
    return RunPage<AlbumInfoResponse>(
        kSteps, AlbumId, Params, AlbumName, [](const Album& data) { return data.AlbumName; },
        Response);
}

Result<> PlaylistRequest::Do() {
    static constexpr PageSteps kSteps{"PlaylistRequest",
                                      "GetPlaylistInfo",
                                      "GetPlaylistSongs",
                                      "/api/v3/special/info",
                                      "specialid",
                                      "/api/v3/special/song?page=1&pagesize=-1",
                                      false,
                                      "PlaylistRequest: empty playlist data"};
    return RunPage<PlaylistInfoResponse>(
        kSteps, SpecialId, Params, SpecialName,
        [](const Playlist& data) { return data.SpecialName; }, Response);
}

SongURLRequest NewSongURLRequest(const std::string& hash) {
    SongURLRequest song_url;
    song_url.Params.Set("hash", hash);
    song_url.Params.Set("key", utils::Md5Hex(hash + Settings().kugou_signing_suffix));
    return song_url;
}

Result<> SongURLRequest::Do() {
    scribe::Debug("SongURLRequest: send GetSongURL api request");
    const std::string host = Settings().kugou_song_address_host;
    if (auto decoded = request("http://" + host + "/i/v2/?pid=2&behavior=play&cmd=25",
                               {kite::WithParams(Params), FromHost(host)})
                           .JSON(Response);
        !decoded) {
        return std::unexpected(
            Errorf("SongURLRequest: GetSongURL api request error: %w", decoded.error()));
    }
    if (Response.Status == 1) {
        if (Response.URL.empty())
            return std::unexpected(Error("SongURLRequest: song url unavailable"));
        return {};
    }
    return std::unexpected(
        Errorf("SongURLRequest: GetSongURL api status error: %d", Response.Status));
}

}  // namespace tunegrab::provider::kugou
