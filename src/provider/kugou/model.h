// The answers of the Kugou web APIs.
#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <tuple>
#include <type_traits>
#include <vector>

#include "provider/provider.h"
#include "utils/json_record.h"

namespace tunegrab::provider::kugou {

using utils::JsonField;

struct Song {
    std::string FileName;
    std::string ExtName;
    std::string Hash;

    friend constexpr auto JsonFields(std::type_identity<Song>) {
        return std::tuple{JsonField("filename", &Song::FileName),
                          JsonField("extname", &Song::ExtName), JsonField("hash", &Song::Hash)};
    }
};

struct Extra {
    std::string SQHash;
    std::string PQHash;
    std::string HQHash;

    friend constexpr auto JsonFields(std::type_identity<Extra>) {
        return std::tuple{JsonField("sqhash", &Extra::SQHash), JsonField("128hash", &Extra::PQHash),
                          JsonField("320hash", &Extra::HQHash)};
    }
};

struct SongResponse {
    std::string SongName;
    std::string SingerName;
    std::string FileName;
    std::string ExtName;
    std::string Hash;
    kugou::Extra Extra;
    std::string URL;
    std::int64_t Status = 0;  // 1: success
    std::string Error;

    friend constexpr auto JsonFields(std::type_identity<SongResponse>) {
        return std::tuple{JsonField("songName", &SongResponse::SongName),
                          JsonField("singerName", &SongResponse::SingerName),
                          JsonField("fileName", &SongResponse::FileName),
                          JsonField("extName", &SongResponse::ExtName),
                          JsonField("hash", &SongResponse::Hash),
                          JsonField("Extra", &SongResponse::Extra),
                          JsonField("url", &SongResponse::URL),
                          JsonField("status", &SongResponse::Status),
                          JsonField("error", &SongResponse::Error)};
    }
};

struct SongsData {
    std::vector<std::optional<Song>> Info;

    friend constexpr auto JsonFields(std::type_identity<SongsData>) {
        return std::tuple{JsonField("info", &SongsData::Info)};
    }
};

// The songs of a singer, an album or a playlist.
struct SongsResponse {
    SongsData Data;
    std::int64_t Status = 0;
    std::string Error;

    friend constexpr auto JsonFields(std::type_identity<SongsResponse>) {
        return std::tuple{JsonField("data", &SongsResponse::Data),
                          JsonField("status", &SongsResponse::Status),
                          JsonField("error", &SongsResponse::Error)};
    }
};

using ArtistResponse = SongsResponse;
using AlbumResponse = SongsResponse;
using PlaylistResponse = SongsResponse;

struct Artist {
    std::int64_t SingerId = 0;
    std::string SingerName;

    friend constexpr auto JsonFields(std::type_identity<Artist>) {
        return std::tuple{JsonField("singerid", &Artist::SingerId),
                          JsonField("singername", &Artist::SingerName)};
    }
};

struct Album {
    std::int64_t AlbumId = 0;
    std::string AlbumName;

    friend constexpr auto JsonFields(std::type_identity<Album>) {
        return std::tuple{JsonField("albumid", &Album::AlbumId),
                          JsonField("albumname", &Album::AlbumName)};
    }
};

struct Playlist {
    std::int64_t SpecialId = 0;
    std::string SpecialName;

    friend constexpr auto JsonFields(std::type_identity<Playlist>) {
        return std::tuple{JsonField("specialid", &Playlist::SpecialId),
                          JsonField("specialname", &Playlist::SpecialName)};
    }
};

// The info answers: the name of a singer, album or playlist.
template <class Record>
struct InfoResponse {
    Record Data;
    std::int64_t Status = 0;
    std::string Error;

    friend constexpr auto JsonFields(std::type_identity<InfoResponse>) {
        return std::tuple{JsonField("data", &InfoResponse::Data),
                          JsonField("status", &InfoResponse::Status),
                          JsonField("error", &InfoResponse::Error)};
    }
};

using ArtistInfoResponse = InfoResponse<Artist>;
using AlbumInfoResponse = InfoResponse<Album>;
using PlaylistInfoResponse = InfoResponse<Playlist>;

struct SongURLResponse {
    std::int64_t BitRate = 0;
    std::string ExtName;
    std::vector<std::string> URL;
    std::int64_t Status = 0;

    friend constexpr auto JsonFields(std::type_identity<SongURLResponse>) {
        return std::tuple{JsonField("bitRate", &SongURLResponse::BitRate),
                          JsonField("extName", &SongURLResponse::ExtName),
                          JsonField("url", &SongURLResponse::URL),
                          JsonField("status", &SongURLResponse::Status)};
    }
};

// The track record of a song: "file name.extension", Kugou's.
MP3 resolve(const Song& song);

}  // namespace tunegrab::provider::kugou
