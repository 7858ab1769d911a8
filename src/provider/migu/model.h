// The answers of the Migu web and app APIs. Every id is text.
#pragma once

#include <optional>
#include <string>
#include <tuple>
#include <type_traits>
#include <vector>

#include "provider/provider.h"
#include "utils/json_record.h"

namespace tunegrab::provider::migu {

using utils::JsonField;

// The code of a successful answer.
inline constexpr std::string_view kSuccess = "000000";

struct Song {
    std::string ResourceType;
    std::string ContentId;
    std::string CopyrightId;
    std::string SongId;
    std::string SongName;
    std::string SingerId;
    std::string Singer;  // several singers separated by "|"
    std::string AlbumId;
    std::string Album;

    friend constexpr auto JsonFields(std::type_identity<Song>) {
        return std::tuple{JsonField("resourceType", &Song::ResourceType),
                          JsonField("contentId", &Song::ContentId),
                          JsonField("copyrightId", &Song::CopyrightId),
                          JsonField("songId", &Song::SongId),
                          JsonField("songName", &Song::SongName),
                          JsonField("singerId", &Song::SingerId),
                          JsonField("singer", &Song::Singer),
                          JsonField("albumId", &Song::AlbumId),
                          JsonField("album", &Song::Album)};
    }
};

using SongList = std::vector<std::optional<Song>>;

struct SongResponse {
    std::string Code;
    std::string Info;
    SongList Resource;

    friend constexpr auto JsonFields(std::type_identity<SongResponse>) {
        return std::tuple{JsonField("code", &SongResponse::Code),
                          JsonField("info", &SongResponse::Info),
                          JsonField("resource", &SongResponse::Resource)};
    }
};

struct Item {
    std::optional<migu::Song> Song;

    friend constexpr auto JsonFields(std::type_identity<Item>) {
        return std::tuple{JsonField("song", &Item::Song)};
    }
};

struct ContentItem {
    std::vector<std::optional<Item>> ItemList;

    friend constexpr auto JsonFields(std::type_identity<ContentItem>) {
        return std::tuple{JsonField("itemList", &ContentItem::ItemList)};
    }
};

struct ArtistData {
    std::vector<std::optional<ContentItem>> ContentItemList;

    friend constexpr auto JsonFields(std::type_identity<ArtistData>) {
        return std::tuple{JsonField("contentItemList", &ArtistData::ContentItemList)};
    }
};

struct ArtistResponse {
    std::string Code;
    std::string Info;
    ArtistData Data;

    friend constexpr auto JsonFields(std::type_identity<ArtistResponse>) {
        return std::tuple{JsonField("code", &ArtistResponse::Code),
                          JsonField("info", &ArtistResponse::Info),
                          JsonField("data", &ArtistResponse::Data)};
    }
};

// An album or a playlist resource.
struct Collection {
    std::string ResourceType;
    std::string Id;  // "albumId" or "musicListId"
    std::string Title;
    SongList SongItems;
};

struct Album : Collection {
    friend constexpr auto JsonFields(std::type_identity<Album>) {
        return std::tuple{JsonField("resourceType", &Album::ResourceType),
                          JsonField("albumId", &Album::Id), JsonField("title", &Album::Title),
                          JsonField("songItems", &Album::SongItems)};
    }
};

struct Playlist : Collection {
    friend constexpr auto JsonFields(std::type_identity<Playlist>) {
        return std::tuple{JsonField("resourceType", &Playlist::ResourceType),
                          JsonField("musicListId", &Playlist::Id),
                          JsonField("title", &Playlist::Title),
                          JsonField("songItems", &Playlist::SongItems)};
    }
};

template <class Entry>
struct ResourceResponse {
    std::string Code;
    std::string Info;
    std::vector<std::optional<Entry>> Resource;

    friend constexpr auto JsonFields(std::type_identity<ResourceResponse>) {
        return std::tuple{JsonField("code", &ResourceResponse::Code),
                          JsonField("info", &ResourceResponse::Info),
                          JsonField("resource", &ResourceResponse::Resource)};
    }
};

using AlbumResponse = ResourceResponse<Album>;
using PlaylistResponse = ResourceResponse<Playlist>;

struct Artist {
    std::string ResourceType;
    std::string SingerId;
    std::string Singer;

    friend constexpr auto JsonFields(std::type_identity<Artist>) {
        return std::tuple{JsonField("resourceType", &Artist::ResourceType),
                          JsonField("singerId", &Artist::SingerId),
                          JsonField("singer", &Artist::Singer)};
    }
};

using ArtistResourceResponse = ResourceResponse<Artist>;

struct SongIdItem {
    std::string SongId;

    friend constexpr auto JsonFields(std::type_identity<SongIdItem>) {
        return std::tuple{JsonField("songId", &SongIdItem::SongId)};
    }
};

struct SongIdResponse {
    std::string ReturnCode;
    std::string Msg;
    std::vector<std::optional<SongIdItem>> Items;

    friend constexpr auto JsonFields(std::type_identity<SongIdResponse>) {
        return std::tuple{JsonField("returnCode", &SongIdResponse::ReturnCode),
                          JsonField("msg", &SongIdResponse::Msg),
                          JsonField("items", &SongIdResponse::Items)};
    }
};

struct ListenData {
    std::string URL;

    friend constexpr auto JsonFields(std::type_identity<ListenData>) {
        return std::tuple{JsonField("url", &ListenData::URL)};
    }
};

struct SongURLResponse {
    std::string Code;
    std::string Info;
    ListenData Data;

    friend constexpr auto JsonFields(std::type_identity<SongURLResponse>) {
        return std::tuple{JsonField("code", &SongURLResponse::Code),
                          JsonField("info", &SongURLResponse::Info),
                          JsonField("data", &SongURLResponse::Data)};
    }
};

// The track record of a song: "singers - name.mp3" ("|" between singers
// becomes a blank), Migu's.
MP3 resolve(const Song& song);

}  // namespace tunegrab::provider::migu
