// The answers of the Kuwo web API.
#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <tuple>
#include <type_traits>
#include <vector>

#include "provider/provider.h"
#include "utils/json_record.h"

namespace tunegrab::provider::kuwo {

using utils::JsonField;

struct Song {
    std::string MusicRId;
    std::int64_t RId = 0;
    std::string Name;
    std::string Artist;
    bool IsListenFee = false;

    friend constexpr auto JsonFields(std::type_identity<Song>) {
        return std::tuple{JsonField("musicrid", &Song::MusicRId), JsonField("rid", &Song::RId),
                          JsonField("name", &Song::Name), JsonField("artist", &Song::Artist),
                          JsonField("isListenFee", &Song::IsListenFee)};
    }
};

// Lists may hold null entries; they are skipped.
using SongList = std::vector<std::optional<Song>>;

struct SongResponse {
    std::int64_t Code = 0;
    std::string Msg;
    std::optional<Song> Data;

    friend constexpr auto JsonFields(std::type_identity<SongResponse>) {
        return std::tuple{JsonField("code", &SongResponse::Code),
                          JsonField("msg", &SongResponse::Msg),
                          JsonField("data", &SongResponse::Data)};
    }
};

struct ArtistData {
    SongList List;

    friend constexpr auto JsonFields(std::type_identity<ArtistData>) {
        return std::tuple{JsonField("list", &ArtistData::List)};
    }
};

struct ArtistResponse {
    std::int64_t Code = 0;
    std::string Msg;
    ArtistData Data;

    friend constexpr auto JsonFields(std::type_identity<ArtistResponse>) {
        return std::tuple{JsonField("code", &ArtistResponse::Code),
                          JsonField("msg", &ArtistResponse::Msg),
                          JsonField("data", &ArtistResponse::Data)};
    }
};

struct AlbumData {
    std::int64_t AlbumId = 0;
    std::string Album;
    SongList MusicList;

    friend constexpr auto JsonFields(std::type_identity<AlbumData>) {
        return std::tuple{JsonField("albumId", &AlbumData::AlbumId),
                          JsonField("album", &AlbumData::Album),
                          JsonField("musicList", &AlbumData::MusicList)};
    }
};

struct AlbumResponse {
    std::int64_t Code = 0;
    std::string Msg;
    AlbumData Data;

    friend constexpr auto JsonFields(std::type_identity<AlbumResponse>) {
        return std::tuple{JsonField("code", &AlbumResponse::Code),
                          JsonField("msg", &AlbumResponse::Msg),
                          JsonField("data", &AlbumResponse::Data)};
    }
};

struct PlaylistData {
    std::int64_t Id = 0;
    std::string Name;
    SongList MusicList;

    friend constexpr auto JsonFields(std::type_identity<PlaylistData>) {
        return std::tuple{JsonField("id", &PlaylistData::Id),
                          JsonField("name", &PlaylistData::Name),
                          JsonField("musicList", &PlaylistData::MusicList)};
    }
};

struct PlaylistResponse {
    std::int64_t Code = 0;
    std::string Msg;
    PlaylistData Data;

    friend constexpr auto JsonFields(std::type_identity<PlaylistResponse>) {
        return std::tuple{JsonField("code", &PlaylistResponse::Code),
                          JsonField("msg", &PlaylistResponse::Msg),
                          JsonField("data", &PlaylistResponse::Data)};
    }
};

struct SongURLResponse {
    std::int64_t Code = 0;
    std::string Msg;
    std::string URL;

    friend constexpr auto JsonFields(std::type_identity<SongURLResponse>) {
        return std::tuple{JsonField("code", &SongURLResponse::Code),
                          JsonField("msg", &SongURLResponse::Msg),
                          JsonField("url", &SongURLResponse::URL)};
    }
};

struct Artist {
    std::int64_t Id = 0;
    std::string Name;

    friend constexpr auto JsonFields(std::type_identity<Artist>) {
        return std::tuple{JsonField("id", &Artist::Id), JsonField("name", &Artist::Name)};
    }
};

struct ArtistInfoResponse {
    std::int64_t Code = 0;
    std::string Msg;
    Artist Data;

    friend constexpr auto JsonFields(std::type_identity<ArtistInfoResponse>) {
        return std::tuple{JsonField("code", &ArtistInfoResponse::Code),
                          JsonField("msg", &ArtistInfoResponse::Msg),
                          JsonField("data", &ArtistInfoResponse::Data)};
    }
};

// The track record of a song: "artist - name.mp3", playable, Kuwo's.
MP3 resolve(const Song& song);

}  // namespace tunegrab::provider::kuwo
