// The NetEase requests: song, artist, album and playlist pages, song
// addresses and the phone login. Every call is an encrypted form post.
#pragma once

#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

#include "kite/client.h"
#include "provider/netease/model.h"
#include "provider/provider.h"
#include "utils/json_record.h"

namespace tunegrab::provider::netease {

// The page requests need a logged-in session (see login.h).
class SessionRequest : public MusicRequest {
public:
    bool RequireLogin(const Context& run) override;
    Result<> Login(const Context& run) override;
};

class SongRequest final : public SessionRequest {
public:
    SongParams Params;
    SongResponse Response;

    Result<> Do(const Context& run) override;
    Result<std::vector<MP3>> Prepare(const Context& run) override;
};

class ArtistRequest final : public SessionRequest {
public:
    explicit ArtistRequest(std::int64_t id) : Id(id) {}

    std::int64_t Id;
    ArtistParams Params;
    ArtistResponse Response;

    Result<> Do(const Context& run) override;
    Result<std::vector<MP3>> Prepare(const Context& run) override;
};

class AlbumRequest final : public SessionRequest {
public:
    explicit AlbumRequest(std::int64_t id) : Id(id) {}

    std::int64_t Id;
    AlbumParams Params;
    AlbumResponse Response;

    Result<> Do(const Context& run) override;
    Result<std::vector<MP3>> Prepare(const Context& run) override;
};

class PlaylistRequest final : public SessionRequest {
public:
    PlaylistParams Params;
    PlaylistResponse Response;

    Result<> Do(const Context& run) override;
    Result<std::vector<MP3>> Prepare(const Context& run) override;
};

class SongURLRequest {
public:
    SongURLParams Params;
    SongURLResponse Response;

    Result<> Do(const Context& run);
};

// The song's lyrics (LRC text); empty where it has none or the call fails
// (with a Debug line): a missing lyric fails nothing.
std::string FetchLyrics(const Context& run, std::int64_t id);

SongRequest NewSongRequest(const std::vector<std::int64_t>& ids);
SongURLRequest NewSongURLRequest(const std::vector<std::int64_t>& ids);

// The addresses at a level above the standard one.
class LevelledSongURLRequest {
public:
    LevelledSongURLParams Params;
    SongURLResponse Response;

    Result<> Do(const Context& run);
};

LevelledSongURLRequest NewLevelledSongURLRequest(const std::vector<std::int64_t>& ids,
                                                 std::string level, std::string csrf_token);

// Posts the encrypted parameter record to the path on the NetEase web host
// and requires status 200. A record that cannot be encrypted fails before
// anything is sent.
kite::Response request(const Context& run, std::string_view path,
                       const nlohmann::ordered_json& params,
                       std::vector<kite::RequestOption> options = {});

template <class Params>
kite::Response request(const Context& run, std::string_view path, const Params& params) {
    auto json = utils::EncodeJson(params);
    if (!json) {
        kite::Response failed;
        failed.Err = json.error();
        return failed;
    }
    return request(run, path, *json);
}

// The tracks of the songs with their download addresses, from one song
// address call for the whole list.
Result<std::vector<MP3>> prepare(const Context& run, const std::vector<Song>& songs,
                                 const std::string& save_path);

}  // namespace tunegrab::provider::netease
