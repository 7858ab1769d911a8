// The answers of the Kugou web APIs.
#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <tuple>
#include <type_traits>
#include <vector>

#include "provider/kit/envelope.h"
#include "provider/provider.h"
#include "utils/json_record.h"

namespace tunegrab::provider::kugou {

using utils::JsonField;

// The status of the info, catalogue and song answers: status 1 is success.
using AnswerStatus = kit::CodeStatus<1, "status", "error">;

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

struct SongResponse : AnswerStatus {
    std::string SongName;
    std::string SingerName;
    std::string FileName;
    std::string ExtName;
    std::string Hash;
    kugou::Extra Extra;
    std::string URL;

    friend constexpr auto JsonFields(std::type_identity<SongResponse>) {
        return std::tuple_cat(JsonFields(std::type_identity<AnswerStatus>{}),
                              std::tuple{JsonField("songName", &SongResponse::SongName),
                                         JsonField("singerName", &SongResponse::SingerName),
                                         JsonField("fileName", &SongResponse::FileName),
                                         JsonField("extName", &SongResponse::ExtName),
                                         JsonField("hash", &SongResponse::Hash),
                                         JsonField("Extra", &SongResponse::Extra),
                                         JsonField("url", &SongResponse::URL)});
    }
};

struct SongsData {
    std::vector<std::optional<Song>> Info;

    friend constexpr auto JsonFields(std::type_identity<SongsData>) {
        return std::tuple{JsonField("info", &SongsData::Info)};
    }
};

// The songs of a singer, an album or a playlist.
using SongsResponse = kit::Envelope<AnswerStatus, SongsData>;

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
using InfoResponse = kit::Envelope<AnswerStatus, Record>;

using ArtistInfoResponse = InfoResponse<Artist>;
using AlbumInfoResponse = InfoResponse<Album>;
using PlaylistInfoResponse = InfoResponse<Playlist>;

// The address answer's status has no text of its own.
using AddressStatus = kit::CodeStatus<1, "status", "">;

struct SongURLResponse : AddressStatus {
    std::int64_t BitRate = 0;
    std::string ExtName;
    std::vector<std::string> URL;

    friend constexpr auto JsonFields(std::type_identity<SongURLResponse>) {
        return std::tuple_cat(JsonFields(std::type_identity<AddressStatus>{}),
                              std::tuple{JsonField("bitRate", &SongURLResponse::BitRate),
                                         JsonField("extName", &SongURLResponse::ExtName),
                                         JsonField("url", &SongURLResponse::URL)});
    }
};

// The track record of a song: "file name.extension", Kugou's.
MP3 resolve(const Song& song);

}  // namespace tunegrab::provider::kugou
