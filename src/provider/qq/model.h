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

// Where the song's media files are: their names hold the media mid, which
// may differ from the song's.
struct MediaFile {
    std::string MediaMid;

    friend constexpr auto JsonFields(std::type_identity<MediaFile>) {
        return std::tuple{JsonField("media_mid", &MediaFile::MediaMid)};
    }
};

// A song of the older catalogue calls, and of today's (which add its name,
// media file and length).
struct Song {
    std::int64_t Id = 0;
    std::string Mid;
    std::string Title;
    std::string Name;
    std::vector<std::optional<qq::Singer>> Singer;
    qq::Album Album;
    std::int64_t IndexAlbum = 0;
    std::string TimePublic;
    qq::Action Action;
    MediaFile File;
    std::int64_t Interval = 0;  // seconds

    friend constexpr auto JsonFields(std::type_identity<Song>) {
        return std::tuple{JsonField("id", &Song::Id),
                          JsonField("mid", &Song::Mid),
                          JsonField("title", &Song::Title),
                          JsonField("name", &Song::Name),
                          JsonField("singer", &Song::Singer),
                          JsonField("album", &Song::Album),
                          JsonField("index_album", &Song::IndexAlbum),
                          JsonField("time_public", &Song::TimePublic),
                          JsonField("action", &Song::Action),
                          JsonField("file", &Song::File),
                          JsonField("interval", &Song::Interval)};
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

// The answers of the unified API (musicu.fcg and its signed twin): the
// answer's own code, and under the request's key the code and data of the
// one module call it carries.
struct PartStatus {
    std::int64_t Code = 0;

    friend constexpr auto JsonFields(std::type_identity<PartStatus>) {
        return std::tuple{JsonField("code", &PartStatus::Code)};
    }
};

// What a module call's code says, where it says more than a number.
std::string PartCodeText(std::int64_t code);

template <kit::Key part_key>
struct MusicuStatus {
    using StatusRecord = MusicuStatus;

    std::int64_t Code = 0;
    // None where the answer holds no answer of the module under the key it
    // was asked by: that is no success either, whatever else it holds.
    std::optional<PartStatus> Part;

    bool Succeeded() const { return Code == 0 && Part && Part->Code == 0; }
    std::string Text() const {
        if (Code != 0) return std::to_string(Code);
        if (!Part) return "the answer holds no answer of its module";
        return PartCodeText(Part->Code);
    }
    // 1000, -100, 104400 and 104401, of the answer or of its module: the
    // credential expired or is no longer taken.
    bool SessionRefused() const {
        const auto refused = [](std::int64_t code) {
            return code == 1000 || code == -100 || code == 104400 || code == 104401;
        };
        return refused(Code) || (Part && refused(Part->Code));
    }

    friend constexpr auto JsonFields(std::type_identity<MusicuStatus>) {
        return std::tuple{JsonField("code", &MusicuStatus::Code),
                          JsonField(part_key.View(), &MusicuStatus::Part)};
    }
};

template <class Payload>
struct PartData {
    Payload Data{};

    friend constexpr auto JsonFields(std::type_identity<PartData>) {
        return std::tuple{JsonField("data", &PartData::Data)};
    }
};

template <class Payload, kit::Key part_key = "req_0">
struct MusicuAnswer : MusicuStatus<part_key> {
    PartData<Payload> Reply;

    friend constexpr auto JsonFields(std::type_identity<MusicuAnswer>) {
        return std::tuple_cat(JsonFields(std::type_identity<MusicuStatus<part_key>>{}),
                              std::tuple{JsonField(part_key.View(), &MusicuAnswer::Reply)});
    }
};

struct MidURLInfo {
    std::string FileName;
    std::string SongMid;
    std::string Vkey;
    // The file's address below a media host, key and client included; empty
    // when the song is not to be had.
    std::string Purl;
    std::int64_t Result = 0;  // why an entry has no key of its own

    // What its result says where the entry has no key.
    std::string NoKeyReason() const;

    friend constexpr auto JsonFields(std::type_identity<MidURLInfo>) {
        return std::tuple{
            JsonField("filename", &MidURLInfo::FileName),
            JsonField("songmid", &MidURLInfo::SongMid), JsonField("vkey", &MidURLInfo::Vkey),
            JsonField("purl", &MidURLInfo::Purl), JsonField("result", &MidURLInfo::Result)};
    }
};

// Its "testfile2g" member is the key of a fixed test file, which no song's
// address can use, so it is not read.
struct VkeyData {
    std::vector<std::optional<qq::MidURLInfo>> MidURLInfo;
    // The media hosts ("http://host/") that the entries' purl go below.
    std::vector<std::string> Sip;
    // Why no entry has a key, where that is the same for all ("invalidq").
    std::int64_t Retcode = 0;
    std::string Msg;

    friend constexpr auto JsonFields(std::type_identity<VkeyData>) {
        return std::tuple{
            JsonField("midurlinfo", &VkeyData::MidURLInfo), JsonField("sip", &VkeyData::Sip),
            JsonField("retcode", &VkeyData::Retcode), JsonField("msg", &VkeyData::Msg)};
    }
};

// The media hosts of today's CDN dispatch, for key answers that name none.
struct CdnDispatchData {
    std::vector<std::string> Sip;

    friend constexpr auto JsonFields(std::type_identity<CdnDispatchData>) {
        return std::tuple{JsonField("sip", &CdnDispatchData::Sip)};
    }
};

// The older key call's answer (its request under "req0"), and today's.
// An answer whose data is not read: only its codes tell.
struct NoData {
    friend constexpr auto JsonFields(std::type_identity<NoData>) { return std::tuple{}; }
};
using LoginUserInfoResponse = MusicuAnswer<NoData>;

using SongURLResponse = MusicuAnswer<VkeyData, "req0">;
using UrlGetVkeyResponse = MusicuAnswer<VkeyData>;
using CdnDispatchResponse = MusicuAnswer<CdnDispatchData>;

// A playlist through the unified API, a page of its songs at a time, where
// the owner's homepage is not public (no capture: built from the notes).
struct DissDirInfo {
    std::string Title;
    std::int64_t SongNum = 0;

    friend constexpr auto JsonFields(std::type_identity<DissDirInfo>) {
        return std::tuple{JsonField("title", &DissDirInfo::Title),
                          JsonField("songnum", &DissDirInfo::SongNum)};
    }
};

struct DissData {
    DissDirInfo DirInfo;
    SongList Songs;
    std::int64_t TotalSongNum = 0;  // the list's count, where the answer says it here

    friend constexpr auto JsonFields(std::type_identity<DissData>) {
        return std::tuple{JsonField("dirinfo", &DissData::DirInfo),
                          JsonField("songlist", &DissData::Songs),
                          JsonField("total_song_num", &DissData::TotalSongNum)};
    }
};

using DissInfoResponse = MusicuAnswer<DissData>;

// Today's catalogue: musicu module calls and the playlist call of the
// qzone host.
struct TrackInfoData {
    SongList Tracks;

    friend constexpr auto JsonFields(std::type_identity<TrackInfoData>) {
        return std::tuple{JsonField("tracks", &TrackInfoData::Tracks)};
    }
};

struct SongInfoItem {
    std::optional<Song> SongInfo;

    friend constexpr auto JsonFields(std::type_identity<SongInfoItem>) {
        return std::tuple{JsonField("songInfo", &SongInfoItem::SongInfo)};
    }
};

// A page of a singer's or an album's songs.
struct SongInfoPage {
    std::vector<std::optional<SongInfoItem>> SongList;
    std::int64_t TotalNum = 0;

    friend constexpr auto JsonFields(std::type_identity<SongInfoPage>) {
        return std::tuple{JsonField("songList", &SongInfoPage::SongList),
                          JsonField("totalNum", &SongInfoPage::TotalNum)};
    }
};

struct NameRecord {
    std::string Name;

    friend constexpr auto JsonFields(std::type_identity<NameRecord>) {
        return std::tuple{JsonField("name", &NameRecord::Name)};
    }
};

struct SingerDetail {
    NameRecord BasicInfo;

    friend constexpr auto JsonFields(std::type_identity<SingerDetail>) {
        return std::tuple{JsonField("basic_info", &SingerDetail::BasicInfo)};
    }
};

struct SingerDetailData {
    std::vector<std::optional<SingerDetail>> SingerList;

    friend constexpr auto JsonFields(std::type_identity<SingerDetailData>) {
        return std::tuple{JsonField("singer_list", &SingerDetailData::SingerList)};
    }
};

struct AlbumBasicInfo {
    std::string AlbumName;

    friend constexpr auto JsonFields(std::type_identity<AlbumBasicInfo>) {
        return std::tuple{JsonField("albumName", &AlbumBasicInfo::AlbumName)};
    }
};

struct AlbumDetailData {
    AlbumBasicInfo BasicInfo;

    friend constexpr auto JsonFields(std::type_identity<AlbumDetailData>) {
        return std::tuple{JsonField("basicInfo", &AlbumDetailData::BasicInfo)};
    }
};

// A song's lyrics: LRC text in base64.
struct LyricData {
    std::string Lyric;

    friend constexpr auto JsonFields(std::type_identity<LyricData>) {
        return std::tuple{JsonField("lyric", &LyricData::Lyric)};
    }
};

using LyricResponse = MusicuAnswer<LyricData>;
using TrackInfoResponse = MusicuAnswer<TrackInfoData>;
using SongInfoPageResponse = MusicuAnswer<SongInfoPage>;
using SingerDetailResponse = MusicuAnswer<SingerDetailData>;
using AlbumDetailResponse = MusicuAnswer<AlbumDetailData>;

// The playlist call's status: it says "invalid referer" with a subcode and
// no code, and a missing playlist with code -1.
struct CDInfoStatus {
    using StatusRecord = CDInfoStatus;

    std::int64_t Code = 0;
    std::int64_t Subcode = 0;
    std::string Msg;

    bool Succeeded() const { return Code == 0 && Subcode == 0; }
    std::string Text() const;

    friend constexpr auto JsonFields(std::type_identity<CDInfoStatus>) {
        return std::tuple{JsonField("code", &CDInfoStatus::Code),
                          JsonField("subcode", &CDInfoStatus::Subcode),
                          JsonField("msg", &CDInfoStatus::Msg)};
    }
};

// A playlist of the playlist call; its id is not read (a number or a text).
struct CDInfo {
    std::string DissName;
    qq::SongList SongList;

    friend constexpr auto JsonFields(std::type_identity<CDInfo>) {
        return std::tuple{JsonField("dissname", &CDInfo::DissName),
                          JsonField("songlist", &CDInfo::SongList)};
    }
};

struct CDInfoResponse : CDInfoStatus {
    std::vector<std::optional<CDInfo>> CDList;

    friend constexpr auto JsonFields(std::type_identity<CDInfoResponse>) {
        return std::tuple_cat(JsonFields(std::type_identity<CDInfoStatus>{}),
                              std::tuple{JsonField("cdlist", &CDInfoResponse::CDList)});
    }
};

// The track record of a song: "singers - title.mp3", QQ Music's.
Track TrackOf(const Song& song);

// The media file's stem of a key answer entry: the song mid for a short file
// name, else the name without its extension and without its first 4 bytes.
std::string Stem(const MidURLInfo& entry);

}  // namespace tunegrab::provider::qq
