#include "provider/netease/api.h"

#include "conf/settings.h"
#include "provider/client.h"
#include "provider/netease/crypto.h"
#include "provider/prepare.h"
#include "scribe/scribe.h"

namespace tunegrab::provider::netease {

kite::Response request(std::string_view path, const nlohmann::ordered_json& params) {
    auto encrypted = Encrypt(utils::WriteJson(params, -1));
    if (!encrypted) {
        kite::Response failed;
        failed.Err = encrypted.error();
        return failed;
    }
    const std::string address =
        "https://" + conf::GetSettings().netease_web_host + std::string(path);
    return Client(NetEase)
        .Post(
            address,
            {kite::WithForm({{"params", encrypted->params}, {"encSecKey", encrypted->encSecKey}})})
        .EnsureStatus(200);
}

SongRequest NewSongRequest(const std::vector<std::int64_t>& ids) {
    auto list = nlohmann::ordered_json::array();
    for (const std::int64_t id : ids) list.push_back({{"id", id}});
    SongRequest song;
    song.Params.C = utils::WriteJson(list, -1);
    return song;
}

SongURLRequest NewSongURLRequest(const std::vector<std::int64_t>& ids) {
    SongURLRequest song_url;
    song_url.Params.Ids = utils::WriteJson(nlohmann::ordered_json(ids), -1);
    song_url.Params.Br = 128000;
    return song_url;
}

Result<> SongRequest::Do() {
    scribe::Debug("SongRequest: send GetSong api request");
    if (auto decoded = request("/weapi/v3/song/detail", Params).JSON(Response); !decoded) {
        return std::unexpected(
            Errorf("SongRequest: GetSong api request error: %w", decoded.error()));
    }
    if (Response.Code != 200) {
        return std::unexpected(
            Errorf("SongRequest: GetSong api status error: %d: %s", Response.Code, Response.Msg));
    }
    return {};
}

Result<> SongURLRequest::Do() {
    scribe::Debug("SongURLRequest: send GetSongURL api request");
    if (auto decoded = request("/weapi/song/enhance/player/url", Params).JSON(Response); !decoded) {
        return std::unexpected(
            Errorf("SongURLRequest: GetSongURL api request error: %w", decoded.error()));
    }
    if (Response.Code != 200) {
        return std::unexpected(Errorf("SongURLRequest: GetSongURL api status error: %d: %s",
                                      Response.Code, Response.Msg));
    }
    return {};
}

Result<> ArtistRequest::Do() {
    scribe::Debugf("ArtistRequest: send GetArtist api request: %d", Id);
    if (auto decoded = request("/weapi/v1/artist/" + std::to_string(Id), Params).JSON(Response);
        !decoded) {
        return std::unexpected(
            Errorf("ArtistRequest: GetArtist api request error: %w", decoded.error()));
    }
    if (Response.Code != 200) {
        return std::unexpected(Errorf("ArtistRequest: GetArtist api status error: %d: %s",
                                      Response.Code, Response.Msg));
    }
    if (Present(Response.HotSongs).empty()) {
        return std::unexpected(Error("ArtistRequest: empty artist data"));
    }
    return {};
}

Result<> AlbumRequest::Do() {
    scribe::Debugf("AlbumRequest: send GetAlbum api request: %d", Id);
    if (auto decoded = request("/weapi/v1/album/" + std::to_string(Id), Params).JSON(Response);
        !decoded) {
        return std::unexpected(
            Errorf("AlbumRequest: GetAlbum api request error: %w", decoded.error()));
    }
    if (Response.Code != 200) {
        return std::unexpected(
            Errorf("AlbumRequest: GetAlbum api status error: %d: %s", Response.Code, Response.Msg));
    }
    if (Present(Response.Songs).empty()) {
        return std::unexpected(Error("AlbumRequest: empty album data"));
    }
    return {};
}

Result<> PlaylistRequest::Do() {
    scribe::Debugf("PlaylistRequest: send GetPlaylist api request: %d", Params.Id);
    if (auto decoded = request("/weapi/v3/playlist/detail", Params).JSON(Response); !decoded) {
        return std::unexpected(
            Errorf("PlaylistRequest: GetPlaylist api request error: %w", decoded.error()));
    }
    if (Response.Code != 200) {
        return std::unexpected(Errorf("PlaylistRequest: GetPlaylist api status error: %d: %s",
                                      Response.Code, Response.Msg));
    }
    if (Present(Response.Playlist.TrackIds).empty()) {
        return std::unexpected(Error("PlaylistRequest: empty playlist data"));
    }
    return {};
}

}  // namespace tunegrab::provider::netease
