#include "provider/migu/api.h"

#include "conf/settings.h"
#include "provider/client.h"
#include "provider/prepare.h"
#include "scribe/scribe.h"

namespace tunegrab::provider::migu {
namespace {

kite::Value WebHeaders() {
    const std::string origin = "http://" + conf::GetSettings().migu_web_host;
    return {{"Origin", origin}, {"Referer", origin}};
}

kite::Value AppHeaders() {
    const std::string origin = "https://" + conf::GetSettings().migu_app_api_host;
    return {{"Origin", origin}, {"Referer", origin}};
}

std::string App(std::string_view path) {
    return "https://" + conf::GetSettings().migu_app_api_host + std::string(path);
}

// Album and playlist pages differ only in their texts and resource type.
struct ResourceSteps {
    std::string_view send;
    std::string_view request_error;
    std::string_view empty_error;
    std::string_view status_error;
    std::string_view path;
};

template <class Response>
Result<> FetchResource(const ResourceSteps& steps, const kite::Value& params, Response& response) {
    scribe::Debug(steps.send);
    if (auto decoded = request(App(steps.path), params, AppHeaders()).JSON(response); !decoded) {
        return std::unexpected(Errorf(steps.request_error, decoded.error()));
    }
    if (response.Code == kSuccess) {
        if (Present(response.Resource).empty()) {
            return std::unexpected(Error(std::string(steps.empty_error)));
        }
        return {};
    }
    return std::unexpected(Errorf(steps.status_error, response.Code, response.Info));
}

}  // namespace

kite::Response request(const std::string& address, const kite::Value& params,
                       const kite::Value& headers) {
    return GetWithStatusOk(Migu, address, {kite::WithParams(params), kite::WithHeaders(headers)});
}

Result<> SongRequest::Do() {
    scribe::Debug("SongRequest: send GetSongId api request");
    SongIdResponse ids;
    const std::string lookup =
        "http://" + conf::GetSettings().migu_web_host + "/v3/api/music/audioPlayer/songs?type=1";
    if (auto decoded = request(lookup, Params, WebHeaders()).JSON(ids); !decoded) {
        return std::unexpected(
            Errorf("SongRequest: GetSongId api request error: %w", decoded.error()));
    }
    if (ids.ReturnCode != kSuccess) {
        return std::unexpected(
            Errorf("SongRequest: GetSongId api status error: %s: %s", ids.ReturnCode, ids.Msg));
    }
    if (ids.Items.empty() || !ids.Items.front() || ids.Items.front()->SongId.empty()) {
        return std::unexpected(Error("SongRequest: empty song id"));
    }

    scribe::Debug("SongRequest: send GetSong api request");
    if (auto decoded = request(App("/MIGUM2.0/v2.0/content/querySongBySongId.do?contentId=0"),
                               {{"songId", ids.Items.front()->SongId}}, AppHeaders())
                           .JSON(Response);
        !decoded) {
        return std::unexpected(
            Errorf("SongRequest: GetSong api request error: %w", decoded.error()));
    }
    if (Response.Code != kSuccess) {
        return std::unexpected(
            Errorf("SongRequest: GetSong api status error: %s: %s", Response.Code, Response.Info));
    }
    return {};
}

Result<> ArtistRequest::Do() {
    scribe::Debug("ArtistRequest: send GetArtistResource api request");
    ArtistResourceResponse resource;
    if (auto decoded =
            request(App("/MIGUM2.0/v1.0/content/resourceinfo.do?needSimple=01&resourceType=2002"),
                    {{"resourceId", SingerId}}, AppHeaders())
                .JSON(resource);
        !decoded) {
        return decoded;
    }
    if (resource.Code != kSuccess) {
        return std::unexpected(Errorf("ArtistRequest: GetArtistResource api status error: %s: %s",
                                      resource.Code, resource.Info));
    }
    const std::vector<Artist> artists = Present(resource.Resource);
    if (artists.empty()) return std::unexpected(Error("ArtistRequest: empty artist resource"));
    Singer = artists.front().Singer;

    scribe::Debug("ArtistRequest: send GetArtistSongs api request");
    if (auto decoded = request(App("/MIGUM3.0/v1.0/template/singerSongs/release?pageNo=1&pageSize="
                                   "50&templateVersion=2"),
                               Params, AppHeaders())
                           .JSON(Response);
        !decoded) {
        return std::unexpected(
            Errorf("ArtistRequest: GetArtistSongs api request error: %w", decoded.error()));
    }
    if (Response.Code != kSuccess) {
        return std::unexpected(Errorf("ArtistRequest: GetArtistSongs api status error: %s: %s",
                                      Response.Code, Response.Info));
    }
    const auto& contents = Response.Data.ContentItemList;
    if (contents.empty() || !contents.front() || contents.front()->ItemList.empty()) {
        return std::unexpected(Error("ArtistRequest: empty artist data"));
    }
    return {};
}

Result<> AlbumRequest::Do() {
    static constexpr ResourceSteps kSteps{
        "AlbumRequest: send GetAlbumResource api request",
        "AlbumRequest: GetAlbumResource api request error: %w", "AlbumRequest: empty album data",
        "AlbumRequest: GetAlbumResource api status error: %s: %s",
        "/MIGUM2.0/v1.0/content/resourceinfo.do?needSimple=01&resourceType=2003"};
    return FetchResource(kSteps, Params, Response);
}

Result<> PlaylistRequest::Do() {
    static constexpr ResourceSteps kSteps{
        "PlaylistRequest: send GetPlaylistResource api request",
        "PlaylistRequest: GetPlaylistResource api request error: %w",
        "PlaylistRequest: empty playlist data",
        "PlaylistRequest: GetPlaylistResource api status error: %s: %s",
        "/MIGUM2.0/v1.0/content/resourceinfo.do?needSimple=01&resourceType=2021"};
    return FetchResource(kSteps, Params, Response);
}

SongURLRequest NewSongURLRequest(const Song& song) {
    SongURLRequest song_url;
    song_url.Params = {{"albumId", song.AlbumId},
                       {"contentId", song.ContentId},
                       {"copyrightId", song.CopyrightId},
                       {"lowerQualityContentId", song.ContentId},
                       {"resourceType", song.ResourceType}};
    return song_url;
}

Result<> SongURLRequest::Do() {
    scribe::Debug("SongURLRequest: send GetSongURL api request");
    kite::Value headers = AppHeaders();
    headers.Set("channel", "1974356");
    if (auto decoded = request(App("/MIGUM2.0/v2.0/content/listen-url?netType=01&toneFlag=HQ"),
                               Params, headers)
                           .JSON(Response);
        !decoded) {
        return std::unexpected(
            Errorf("SongURLRequest: GetSongURL api request error: %w", decoded.error()));
    }
    if (Response.Code != kSuccess) {
        return std::unexpected(Errorf("SongURLRequest: GetSongURL api status error: %s: %s",
                                      Response.Code, Response.Info));
    }
    return {};
}

}  // namespace tunegrab::provider::migu
