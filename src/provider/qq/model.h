// The answers of the QQ Music web API.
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

namespace tunegrab::provider::qq {

using utils::JsonField;

// The status of every answer: code 0 is success. The album answer's key is
// written "Code" (keys match regardless of case, an exact match first).
using AnswerStatus = kit::CodeStatus<0, "code", "">;
using AlbumStatus = kit::CodeStatus<0, "Code", "">;

struct Singer {
    std::int64_t Id = 0;
    std::string Mid;
    std::string Name;

    friend constexpr auto JsonFields(std::type_identity<Singer>) {
        return std::tuple{JsonField("id", &Singer::Id), JsonField("mid", &Singer::Mid),
                          JsonField("name", &Singer::Name)};
    }
};

struct Album {
    std::int64_t Id = 0;
    std::string Mid;
    std::string Name;

    friend constexpr auto JsonFields(std::type_identity<Album>) {
        return std::tuple{JsonField("id", &Album::Id), JsonField("mid", &Album::Mid),
                          JsonField("name", &Album::Name)};
    }
};

struct Action {
    std::int64_t Switch = 0;

    friend constexpr auto JsonFields(std::type_identity<Action>) {
        return std::tuple{JsonField("switch", &Action::Switch)};
    }
};

struct Song {
    std::int64_t Id = 0;
    std::string Mid;
    std::string Title;
    std::vector<std::optional<qq::Singer>> Singer;
    qq::Album Album;
    std::int64_t IndexAlbum = 0;
    std::string TimePublic;
    qq::Action Action;

    friend constexpr auto JsonFields(std::type_identity<Song>) {
        return std::tuple{JsonField("id", &Song::Id),
                          JsonField("mid", &Song::Mid),
                          JsonField("title", &Song::Title),
                          JsonField("singer", &Song::Singer),
                          JsonField("album", &Song::Album),
                          JsonField("index_album", &Song::IndexAlbum),
                          JsonField("time_public", &Song::TimePublic),
                          JsonField("action", &Song::Action)};
    }
};

using SongList = std::vector<std::optional<Song>>;

using SongResponse = kit::Envelope<AnswerStatus, SongList>;

struct SingerItem {
    std::optional<Song> MusicData;

    friend constexpr auto JsonFields(std::type_identity<SingerItem>) {
        return std::tuple{JsonField("musicData", &SingerItem::MusicData)};
    }
};

struct SingerData {
    std::vector<std::optional<SingerItem>> List;
    std::string SingerId;
    std::string SingerMid;
    std::string SingerName;
    std::int64_t Total = 0;

    friend constexpr auto JsonFields(std::type_identity<SingerData>) {
        return std::tuple{JsonField("list", &SingerData::List),
                          JsonField("singer_id", &SingerData::SingerId),
                          JsonField("singer_mid", &SingerData::SingerMid),
                          JsonField("singer_name", &SingerData::SingerName),
                          JsonField("total", &SingerData::Total)};
    }
};

using SingerResponse = kit::Envelope<AnswerStatus, SingerData>;

struct GetAlbumInfo {
    std::string FAlbumId;
    std::string FAlbumMid;
    std::string FAlbumName;

    friend constexpr auto JsonFields(std::type_identity<GetAlbumInfo>) {
        return std::tuple{JsonField("Falbum_id", &GetAlbumInfo::FAlbumId),
                          JsonField("Falbum_mid", &GetAlbumInfo::FAlbumMid),
                          JsonField("Falbum_name", &GetAlbumInfo::FAlbumName)};
    }
};

struct AlbumData {
    qq::GetAlbumInfo GetAlbumInfo;
    SongList GetSongInfo;

    friend constexpr auto JsonFields(std::type_identity<AlbumData>) {
        return std::tuple{JsonField("getAlbumInfo", &AlbumData::GetAlbumInfo),
                          JsonField("getSongInfo", &AlbumData::GetSongInfo)};
    }
};

using AlbumResponse = kit::Envelope<AlbumStatus, AlbumData>;

struct CD {
    std::string DissTid;
    std::string DissName;
    qq::SongList SongList;

    friend constexpr auto JsonFields(std::type_identity<CD>) {
        return std::tuple{JsonField("disstid", &CD::DissTid), JsonField("dissname", &CD::DissName),
                          JsonField("songlist", &CD::SongList)};
    }
};

struct PlaylistData {
    std::vector<std::optional<CD>> CDList;

    friend constexpr auto JsonFields(std::type_identity<PlaylistData>) {
        return std::tuple{JsonField("cdlist", &PlaylistData::CDList)};
    }
};

using PlaylistResponse = kit::Envelope<AnswerStatus, PlaylistData>;

struct MidURLInfo {
    std::string FileName;
    std::string SongMid;
    std::string Vkey;
    std::int64_t Result = 0;  // why an entry has no key of its own

    // What its result says where the entry has no key.
    std::string NoKeyReason() const;

    friend constexpr auto JsonFields(std::type_identity<MidURLInfo>) {
        return std::tuple{JsonField("filename", &MidURLInfo::FileName),
                          JsonField("songmid", &MidURLInfo::SongMid),
                          JsonField("vkey", &MidURLInfo::Vkey),
                          JsonField("result", &MidURLInfo::Result)};
    }
};

// Its "testfile2g" member is the key of a fixed test file, which no song's
// address can use, so it is not read.
struct VkeyData {
    std::vector<std::optional<qq::MidURLInfo>> MidURLInfo;

    friend constexpr auto JsonFields(std::type_identity<VkeyData>) {
        return std::tuple{JsonField("midurlinfo", &VkeyData::MidURLInfo)};
    }
};

struct Req0 {
    VkeyData Data;

    friend constexpr auto JsonFields(std::type_identity<Req0>) {
        return std::tuple{JsonField("data", &Req0::Data)};
    }
};

struct SongURLResponse : AnswerStatus {
    qq::Req0 Req0;

    friend constexpr auto JsonFields(std::type_identity<SongURLResponse>) {
        return std::tuple_cat(JsonFields(std::type_identity<AnswerStatus>{}),
                              std::tuple{JsonField("req0", &SongURLResponse::Req0)});
    }
};

// The track record of a song: "singers - title.mp3", QQ Music's.
MP3 resolve(const Song& song);

// The media file's stem of a key answer entry: the song mid for a short file
// name, else the name without its extension and without its first 4 bytes.
std::string Stem(const MidURLInfo& entry);

}  // namespace tunegrab::provider::qq
