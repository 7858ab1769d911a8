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

// A song of a list. Its hashes of the 320k and lossless files are there
// where the list gives them.
struct Song {
    std::string FileName;
    std::string ExtName;
    std::string Hash;
    std::string HQHash;
    std::string SQHash;
    std::int64_t Duration = 0;  // seconds, where the list gives it

    friend constexpr auto JsonFields(std::type_identity<Song>) {
        return std::tuple{
            JsonField("filename", &Song::FileName), JsonField("extname", &Song::ExtName),
            JsonField("hash", &Song::Hash),         JsonField("320hash", &Song::HQHash),
            JsonField("sqhash", &Song::SQHash),     JsonField("duration", &Song::Duration)};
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
    // Where the answer has them: a paid song's answer has an empty address
    // and a size of 0.
    std::optional<std::string> URL;
    std::optional<std::int64_t> FileSize;
    std::int64_t TimeLength = 0;  // seconds

    // Whether the answer says that the song is sold, not given.
    bool Sold() const { return URL && URL->empty() && FileSize && *FileSize == 0; }

    friend constexpr auto JsonFields(std::type_identity<SongResponse>) {
        return std::tuple_cat(JsonFields(std::type_identity<AnswerStatus>{}),
                              std::tuple{JsonField("songName", &SongResponse::SongName),
                                         JsonField("singerName", &SongResponse::SingerName),
                                         JsonField("fileName", &SongResponse::FileName),
                                         JsonField("extName", &SongResponse::ExtName),
                                         JsonField("hash", &SongResponse::Hash),
                                         JsonField("Extra", &SongResponse::Extra),
                                         JsonField("url", &SongResponse::URL),
                                         JsonField("fileSize", &SongResponse::FileSize),
                                         JsonField("timeLength", &SongResponse::TimeLength)});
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
    std::string ImgURL;  // with "{size}" where the size goes

    friend constexpr auto JsonFields(std::type_identity<Album>) {
        return std::tuple{JsonField("albumid", &Album::AlbumId),
                          JsonField("albumname", &Album::AlbumName),
                          JsonField("imgurl", &Album::ImgURL)};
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

// How many steps a refusal of an address names ("fail_process": ["pkg",
// "buy"]: buy it, or a package that holds it); lists carry it as a number.
struct FailProcess {
    std::size_t Steps = 0;
};

void JsonDecode(const nlohmann::json& json, FailProcess& steps, utils::JsonDecoder& decoder);
nlohmann::ordered_json JsonEncode(const FailProcess& steps, utils::JsonEncoder& encoder);

// The address answer's status has no text of its own; status 2 with the
// steps to take means the song must be bought.
struct AddressStatus {
    using StatusRecord = AddressStatus;

    std::int64_t Code = 0;
    FailProcess Steps;

    bool Succeeded() const { return Code == 1; }
    bool Sold() const { return Code == 2 && Steps.Steps > 0; }
    std::string Text() const { return std::to_string(Code); }

    friend constexpr auto JsonFields(std::type_identity<AddressStatus>) {
        return std::tuple{JsonField("status", &AddressStatus::Code),
                          JsonField("fail_process", &AddressStatus::Steps)};
    }
};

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

// The shared playlists: the decoded share code, the playlist's info and a
// page of its songs. Their status is a code of 0 under one of three names.
struct ShareStatus {
    using StatusRecord = ShareStatus;

    std::int64_t ErrorCode = 0;
    std::int64_t Errcode = 0;
    std::int64_t ErrCode = 0;

    bool Succeeded() const { return ErrorCode == 0 && Errcode == 0 && ErrCode == 0; }
    std::string Text() const {
        return std::to_string(ErrorCode != 0 ? ErrorCode : Errcode != 0 ? Errcode : ErrCode);
    }

    friend constexpr auto JsonFields(std::type_identity<ShareStatus>) {
        return std::tuple{JsonField("error_code", &ShareStatus::ErrorCode),
                          JsonField("errcode", &ShareStatus::Errcode),
                          JsonField("err_code", &ShareStatus::ErrCode)};
    }
};

struct DecodedShare {
    std::string GlobalCollectionId;

    friend constexpr auto JsonFields(std::type_identity<DecodedShare>) {
        return std::tuple{JsonField("global_collection_id", &DecodedShare::GlobalCollectionId)};
    }
};

struct DecodedShares {
    std::vector<std::optional<DecodedShare>> List;

    friend constexpr auto JsonFields(std::type_identity<DecodedShares>) {
        return std::tuple{JsonField("list", &DecodedShares::List)};
    }
};

struct SharedPlaylistInfo {
    std::string SpecialName;
    std::int64_t SongCount = 0;

    friend constexpr auto JsonFields(std::type_identity<SharedPlaylistInfo>) {
        return std::tuple{JsonField("specialname", &SharedPlaylistInfo::SpecialName),
                          JsonField("songcount", &SharedPlaylistInfo::SongCount)};
    }
};

using DecodeShareResponse = kit::Envelope<ShareStatus, DecodedShares>;
using SharedPlaylistInfoResponse = kit::Envelope<ShareStatus, SharedPlaylistInfo>;
using SharedPlaylistSongsResponse = kit::Envelope<ShareStatus, SongsData>;

// A share chain's list (schain/transfer): its songs, or where it has none
// the collection it stands for.
struct ListName {
    std::string Name;

    friend constexpr auto JsonFields(std::type_identity<ListName>) {
        return std::tuple{JsonField("name", &ListName::Name)};
    }
};

struct ChainList {
    std::vector<std::optional<Song>> List;
    ListName Info;
    std::string GlobalCollectionId;

    friend constexpr auto JsonFields(std::type_identity<ChainList>) {
        return std::tuple{JsonField("list", &ChainList::List), JsonField("info", &ChainList::Info),
                          JsonField("global_collection_id", &ChainList::GlobalCollectionId)};
    }
};

using ChainResponse = kit::Envelope<ShareStatus, ChainList>;

// A page of a zlist's songs: the list's name and count first, its songs
// under "list".
struct ZlistInfo {
    std::string Name;
    std::int64_t Count = 0;

    friend constexpr auto JsonFields(std::type_identity<ZlistInfo>) {
        return std::tuple{JsonField("name", &ZlistInfo::Name),
                          JsonField("count", &ZlistInfo::Count)};
    }
};

struct ZlistResponse : ShareStatus {
    std::vector<std::optional<ZlistInfo>> Info;
    SongsData List;

    friend constexpr auto JsonFields(std::type_identity<ZlistResponse>) {
        return std::tuple_cat(JsonFields(std::type_identity<ShareStatus>{}),
                              std::tuple{JsonField("info", &ZlistResponse::Info),
                                         JsonField("list", &ZlistResponse::List)});
    }
};

// What a Kugou code stands for: a playlist (type 2) by its special or
// collection id, or a user's list with its songs or its owner to ask.
struct CodeInfo {
    std::int64_t Type = 0;
    std::int64_t Id = 0;
    std::string GlobalCollectionId;
    std::optional<std::int64_t> UserId;
    std::int64_t Count = 0;
    std::string Name;

    friend constexpr auto JsonFields(std::type_identity<CodeInfo>) {
        return std::tuple{JsonField("type", &CodeInfo::Type),
                          JsonField("id", &CodeInfo::Id),
                          JsonField("global_collection_id", &CodeInfo::GlobalCollectionId),
                          JsonField("userid", &CodeInfo::UserId),
                          JsonField("count", &CodeInfo::Count),
                          JsonField("name", &CodeInfo::Name)};
    }
};

struct CodeData {
    CodeInfo Info;
    std::vector<std::optional<Song>> List;

    friend constexpr auto JsonFields(std::type_identity<CodeData>) {
        return std::tuple{JsonField("info", &CodeData::Info), JsonField("list", &CodeData::List)};
    }
};

using CodeResponse = kit::Envelope<ShareStatus, CodeData>;
using CodeSongsResponse = kit::Envelope<ShareStatus, std::vector<std::optional<Song>>>;

// Why a sold song is not downloaded.
inline constexpr std::string_view kSoldReason =
    "Kugou sells this song; it cannot be downloaded without buying it";

// The track record of a song: "file name.extension" (".mp3" where the list
// names no extension), Kugou's.
Track TrackOf(const Song& song);

}  // namespace tunegrab::provider::kugou
