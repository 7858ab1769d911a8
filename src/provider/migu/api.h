// The Migu requests: song (a song-id lookup first), artist, album and
// playlist pages, and the listen address of one song.
#pragma once

#include <string>
#include <vector>

#include "kite/client.h"
#include "provider/migu/model.h"
#include "provider/provider.h"

namespace tunegrab::provider::migu {

class SongRequest final : public NoLoginRequest {
public:
    kite::Value Params;
    SongResponse Response;

    Result<> Do(const Context& run) override;
    Result<std::vector<MP3>> Prepare(const Context& run) override;
};

class ArtistRequest final : public NoLoginRequest {
public:
    explicit ArtistRequest(std::string id) : SingerId(std::move(id)) {}

    std::string SingerId;
    std::string Singer;
    kite::Value Params;
    ArtistResponse Response;

    Result<> Do(const Context& run) override;
    Result<std::vector<MP3>> Prepare(const Context& run) override;
};

class AlbumRequest final : public NoLoginRequest {
public:
    kite::Value Params;
    AlbumResponse Response;

    Result<> Do(const Context& run) override;
    Result<std::vector<MP3>> Prepare(const Context& run) override;
};

class PlaylistRequest final : public NoLoginRequest {
public:
    kite::Value Params;
    PlaylistResponse Response;

    Result<> Do(const Context& run) override;
    Result<std::vector<MP3>> Prepare(const Context& run) override;
};

class SongURLRequest {
public:
    kite::Value Params;
    SongURLResponse Response;

    Result<> Do(const Context& run);
};

// The listen-address request of a song.
SongURLRequest NewSongURLRequest(const Song& song);

// A GET through the shared client with the parameters and headers, status
// 200 required.
kite::Response request(const Context& run, const std::string& address, const kite::Value& params,
                       const kite::Value& headers);

// One track per song, in order, each with its listen address when one was
// given; up to 16 addresses are asked for at a time.
std::vector<MP3> prepare(const Context& run, const std::vector<Song>& songs,
                         const std::string& save_path);

}  // namespace tunegrab::provider::migu
