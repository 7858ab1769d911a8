// The answers of the Migu web and app APIs. Every id is text.
#pragma once

#include <optional>
#include <string>
#include <tuple>
#include <type_traits>
#include <vector>

#include "provider/kit/envelope.h"
#include "provider/provider.h"
#include "utils/json_record.h"

namespace tunegrab::provider::migu {

using utils::JsonField;

// The status of the app API's answers.
using AnswerStatus = kit::CodeStatus<kit::Key("000000"), "code", "info">;

struct Name {
    std::string Text;

    friend constexpr auto JsonFields(std::type_identity<Name>) {
        return std::tuple{JsonField("name", &Name::Text)};
    }
};

struct Image {
    std::string Img;

    friend constexpr auto JsonFields(std::type_identity<Image>) {
        return std::tuple{JsonField("img", &Image::Img)};
    }
};

// A song of the older calls (singers as one text) and of today's (singers
// as a list, under one of two names).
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
    std::vector<std::optional<Name>> Artists;
    std::vector<std::optional<Name>> SingerList;
    std::string Length;         // "00:04:01"
    std::int64_t Duration = 0;  // seconds, in today's lists
    std::vector<std::optional<Image>> AlbumImgs;
    std::string LrcUrl;  // the song's lyric file

    friend constexpr auto JsonFields(std::type_identity<Song>) {
        return std::tuple{JsonField("resourceType", &Song::ResourceType),
                          JsonField("contentId", &Song::ContentId),
                          JsonField("copyrightId", &Song::CopyrightId),
                          JsonField("songId", &Song::SongId),
                          JsonField("songName", &Song::SongName),
                          JsonField("singerId", &Song::SingerId),
                          JsonField("singer", &Song::Singer),
                          JsonField("albumId", &Song::AlbumId),
                          JsonField("album", &Song::Album),
                          JsonField("artists", &Song::Artists),
                          JsonField("singerList", &Song::SingerList),
                          JsonField("length", &Song::Length),
                          JsonField("duration", &Song::Duration),
                          JsonField("albumImgs", &Song::AlbumImgs),
                          JsonField("lrcUrl", &Song::LrcUrl)};
    }
};

using SongList = std::vector<std::optional<Song>>;

using SongResponse = kit::Envelope<AnswerStatus, SongList, "resource">;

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

using ArtistResponse = kit::Envelope<AnswerStatus, ArtistData>;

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
using ResourceResponse = kit::Envelope<AnswerStatus, std::vector<std::optional<Entry>>, "resource">;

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

// The web API's lookup words its status in other members.
using LookupStatus = kit::CodeStatus<kit::Key("000000"), "returnCode", "msg">;

struct SongIdResponse : LookupStatus {
    std::vector<std::optional<SongIdItem>> Items;

    friend constexpr auto JsonFields(std::type_identity<SongIdResponse>) {
        return std::tuple_cat(JsonFields(std::type_identity<LookupStatus>{}),
                              std::tuple{JsonField("items", &SongIdResponse::Items)});
    }
};

struct ListenData {
    std::string URL;

    friend constexpr auto JsonFields(std::type_identity<ListenData>) {
        return std::tuple{JsonField("url", &ListenData::URL)};
    }
};

using SongURLResponse = kit::Envelope<AnswerStatus, ListenData>;

// Today's catalogue: songs by content id, a page of a playlist's or an
// album's songs, their names, a singer's songs.
using ContentSongsResponse = kit::Envelope<AnswerStatus, SongList>;

struct SongPage {
    SongList Songs;
    std::int64_t TotalCount = 0;

    friend constexpr auto JsonFields(std::type_identity<SongPage>) {
        return std::tuple{JsonField("songList", &SongPage::Songs),
                          JsonField("totalCount", &SongPage::TotalCount)};
    }
};

using SongPageResponse = kit::Envelope<AnswerStatus, SongPage>;

// A playlist's or an album's name, under either key.
struct ListInfo {
    std::string Title;
    std::string AlbumName;

    friend constexpr auto JsonFields(std::type_identity<ListInfo>) {
        return std::tuple{JsonField("title", &ListInfo::Title),
                          JsonField("albumName", &ListInfo::AlbumName)};
    }
};

using ListInfoResponse = kit::Envelope<AnswerStatus, ListInfo>;

// The singer of a singer's songs answer: a record with the name as
// "singer", or the name itself.
struct SingerName {
    std::string Text;
};

void JsonDecode(const nlohmann::json& json, SingerName& name, utils::JsonDecoder& decoder);
nlohmann::ordered_json JsonEncode(const SingerName& name, utils::JsonEncoder& encoder);

struct SingerSongsResponse : AnswerStatus {
    SingerName Singer;
    SongList Songs;

    friend constexpr auto JsonFields(std::type_identity<SingerSongsResponse>) {
        return std::tuple_cat(JsonFields(std::type_identity<AnswerStatus>{}),
                              std::tuple{JsonField("singer", &SingerSongsResponse::Singer),
                                         JsonField("songlist", &SingerSongsResponse::Songs)});
    }
};

// Why a song whose every listen call gave no address is not downloaded.
inline constexpr std::string_view kRegionReason =
    "Migu serves this song only inside mainland China, or only to logged-in users";

// The track record of a song: "singers - name.mp3" ("|" between singers
// becomes a blank; today's lists are joined the same way), Migu's.
Track TrackOf(const Song& song);

}  // namespace tunegrab::provider::migu
