// The Kugou requests: song, singer, album and playlist pages (an info
// request for the name, then the songs), and the signed song addresses.
#pragma once

#include <string>
#include <string_view>
#include <vector>

#include "conf/settings.h"
#include "kite/client.h"
#include "provider/kit/routes.h"
#include "provider/kugou/model.h"
#include "provider/provider.h"

namespace tunegrab::provider::kugou {

class SongRequest final : public NoLoginRequest {
public:
    SongRequest();

    kite::Value Params;
    SongResponse Response;

    Result<> Do(const Context& run) override;
    Result<std::vector<MP3>> Prepare(const Context& run) override;

private:
    // The song info: the original call, then the one current clients use.
    kit::Routes song_info_;
};

class ArtistRequest final : public NoLoginRequest {
public:
    explicit ArtistRequest(std::string id) : SingerId(std::move(id)) {}

    std::string SingerId;
    std::string SingerName;
    kite::Value Params;
    ArtistResponse Response;

    Result<> Do(const Context& run) override;
    Result<std::vector<MP3>> Prepare(const Context& run) override;
};

class AlbumRequest final : public NoLoginRequest {
public:
    explicit AlbumRequest(std::string id) : AlbumId(std::move(id)) {}

    std::string AlbumId;
    std::string AlbumName;
    std::string CoverURL;  // the album's image, where its info names one
    kite::Value Params;
    AlbumResponse Response;

    Result<> Do(const Context& run) override;
    Result<std::vector<MP3>> Prepare(const Context& run) override;
};

class PlaylistRequest final : public NoLoginRequest {
public:
    explicit PlaylistRequest(std::string id) : SpecialId(std::move(id)) {}

    std::string SpecialId;
    std::string SpecialName;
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

// The song page's request of the hash.
std::unique_ptr<MusicRequest> SongOfHash(std::string hash);

// The song-address request of a hash, signed with the MD5 of the hash and
// the signing suffix.
SongURLRequest NewSongURLRequest(const conf::Settings& settings, const std::string& hash);

// A GET through the shared client with the options, status 200 required.
kite::Response request(const Context& run, const std::string& address,
                       const std::vector<kite::RequestOption>& options);

// One track per song, in order, each with its address where one was found;
// up to 16 addresses are asked for at a time.
std::vector<MP3> prepare(const Context& run, const std::vector<Song>& songs,
                         const std::string& save_path);

}  // namespace tunegrab::provider::kugou
