// The parameter records and answers of the NetEase web API.
#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <tuple>
#include <type_traits>
#include <vector>

#include "provider/kit/envelope.h"
#include "provider/kit/prepare.h"
#include "provider/provider.h"
#include "utils/json_record.h"

namespace tunegrab::provider::netease {

using utils::JsonField;

// Parameter records, written as compact JSON in field order.

struct SongParams {
    std::string C;  // JSON text: [{"id":1},{"id":2}]

    friend constexpr auto JsonFields(std::type_identity<SongParams>) {
        return std::tuple{JsonField("c", &SongParams::C)};
    }
};

struct SongURLParams {
    std::string Ids;  // JSON text: [1,2]
    std::int64_t Br = 128000;

    friend constexpr auto JsonFields(std::type_identity<SongURLParams>) {
        return std::tuple{JsonField("ids", &SongURLParams::Ids),
                          JsonField("br", &SongURLParams::Br)};
    }
};

// The address call with a level (player/url/v1).
struct LevelledSongURLParams {
    std::string Ids;    // JSON text: [1,2]
    std::string Level;  // "higher", "exhigh", "lossless", ...
    std::string EncodeType = "flac";
    std::string CsrfToken;  // the __csrf cookie's value, or empty

    friend constexpr auto JsonFields(std::type_identity<LevelledSongURLParams>) {
        return std::tuple{JsonField("ids", &LevelledSongURLParams::Ids),
                          JsonField("level", &LevelledSongURLParams::Level),
                          JsonField("encodeType", &LevelledSongURLParams::EncodeType),
                          JsonField("csrf_token", &LevelledSongURLParams::CsrfToken)};
    }
};

struct PlaylistParams {
    std::int64_t Id = 0;

    friend constexpr auto JsonFields(std::type_identity<PlaylistParams>) {
        return std::tuple{JsonField("id", &PlaylistParams::Id)};
    }
};

struct ArtistParams {
    friend constexpr auto JsonFields(std::type_identity<ArtistParams>) { return std::tuple{}; }
};

struct AlbumParams {
    friend constexpr auto JsonFields(std::type_identity<AlbumParams>) { return std::tuple{}; }
};

// Answers.

struct Artist {
    std::int64_t Id = 0;
    std::string Name;

    friend constexpr auto JsonFields(std::type_identity<Artist>) {
        return std::tuple{JsonField("id", &Artist::Id), JsonField("name", &Artist::Name)};
    }
};

struct Album {
    std::int64_t Id = 0;
    std::string Name;
    std::string PicURL;
    std::int64_t PublishTime = 0;

    friend constexpr auto JsonFields(std::type_identity<Album>) {
        return std::tuple{JsonField("id", &Album::Id), JsonField("name", &Album::Name),
                          JsonField("picURL", &Album::PicURL),
                          JsonField("publishTime", &Album::PublishTime)};
    }
};

struct Song {
    std::int64_t Id = 0;
    std::string Name;
    std::vector<std::optional<netease::Artist>> Artist;
    netease::Album Album;
    std::int64_t Position = 0;
    std::int64_t PublishTime = 0;
    std::int64_t Duration = 0;  // milliseconds; 0 when not given

    friend constexpr auto JsonFields(std::type_identity<Song>) {
        return std::tuple{
            JsonField("id", &Song::Id),       JsonField("name", &Song::Name),
            JsonField("ar", &Song::Artist),   JsonField("al", &Song::Album),
            JsonField("no", &Song::Position), JsonField("publishTime", &Song::PublishTime),
            JsonField("dt", &Song::Duration)};
    }
};

using SongList = std::vector<std::optional<Song>>;

// The status of every answer: code 200 is success.
// Code 200 is success. The message is under "msg" in some answers and under
// "message" in others (the login and risk-control ones); whichever is there
// is shown. Codes by which NetEase asks a client to slow down or to be
// verified are said to be that, so that they never read as a missing song.
struct AnswerStatus {
    using StatusRecord = AnswerStatus;

    std::int64_t Code = 0;
    std::string Msg;
    std::string Message;

    bool Succeeded() const { return Code == 200; }
    // "code: message", and for risk control what it means.
    std::string Text() const;
    // -460, -462, 8821, 405: the service's risk control.
    bool RiskControl() const;
    // 301 "need login", 8810 "session invalid", -462 on a call that carries
    // the session: it is no longer taken.
    bool SessionRefused() const { return Code == 301 || Code == 8810 || Code == -462; }

    friend constexpr auto JsonFields(std::type_identity<AnswerStatus>) {
        return std::tuple{JsonField("code", &AnswerStatus::Code),
                          JsonField("msg", &AnswerStatus::Msg),
                          JsonField("message", &AnswerStatus::Message)};
    }
};

// What a risk-control answer means, for the user.
inline constexpr std::string_view kRiskControlText =
    "NetEase asks to slow down or to verify this client";

struct SongResponse : AnswerStatus {
    SongList Songs;

    friend constexpr auto JsonFields(std::type_identity<SongResponse>) {
        return std::tuple_cat(JsonFields(std::type_identity<AnswerStatus>{}),
                              std::tuple{JsonField("songs", &SongResponse::Songs)});
    }
};

struct AlbumResponse : AnswerStatus {
    SongList Songs;
    netease::Album Album;

    friend constexpr auto JsonFields(std::type_identity<AlbumResponse>) {
        return std::tuple_cat(JsonFields(std::type_identity<AnswerStatus>{}),
                              std::tuple{JsonField("songs", &AlbumResponse::Songs),
                                         JsonField("album", &AlbumResponse::Album)});
    }
};

struct ArtistResponse : AnswerStatus {
    netease::Artist Artist;
    SongList HotSongs;

    friend constexpr auto JsonFields(std::type_identity<ArtistResponse>) {
        return std::tuple_cat(JsonFields(std::type_identity<AnswerStatus>{}),
                              std::tuple{JsonField("artist", &ArtistResponse::Artist),
                                         JsonField("hotSongs", &ArtistResponse::HotSongs)});
    }
};

struct TrackId {
    std::int64_t Id = 0;

    friend constexpr auto JsonFields(std::type_identity<TrackId>) {
        return std::tuple{JsonField("id", &TrackId::Id)};
    }
};

struct Playlist {
    std::int64_t Id = 0;
    std::string Name;
    std::vector<std::optional<TrackId>> TrackIds;

    friend constexpr auto JsonFields(std::type_identity<Playlist>) {
        return std::tuple{JsonField("id", &Playlist::Id), JsonField("name", &Playlist::Name),
                          JsonField("trackIds", &Playlist::TrackIds)};
    }
};

struct PlaylistResponse : AnswerStatus {
    netease::Playlist Playlist;

    friend constexpr auto JsonFields(std::type_identity<PlaylistResponse>) {
        return std::tuple_cat(JsonFields(std::type_identity<AnswerStatus>{}),
                              std::tuple{JsonField("playlist", &PlaylistResponse::Playlist)});
    }
};

// Only its presence counts: what it holds (the clip's place in the song)
// varies.
struct FreeTrialInfo {
    friend constexpr auto JsonFields(std::type_identity<FreeTrialInfo>) { return std::tuple{}; }
};

struct SongURL {
    std::int64_t Id = 0;
    std::int64_t Code = 0;
    std::string URL;
    std::int64_t Time = 0;  // the length of what the address gives, in ms; 0 when not given
    std::string Type;       // "mp3", "flac"; empty when not given
    std::optional<std::int64_t> Fee;  // 0: a free song; not given in some answers
    // Set for a trial clip, which answers code 200 like the whole song.
    std::optional<netease::FreeTrialInfo> FreeTrialInfo;

    // Whether the address gives only a preview of the song: a trial entry,
    // or one less than half as long as the song.
    bool OnlyAPreview(std::int64_t song_duration) const {
        const std::int64_t clip = kit::SaneMilliseconds(Time);
        const std::int64_t song = kit::SaneMilliseconds(song_duration);
        return FreeTrialInfo.has_value() || (clip > 0 && song > 0 && clip * 2 < song);
    }

    friend constexpr auto JsonFields(std::type_identity<SongURL>) {
        return std::tuple{
            JsonField("id", &SongURL::Id),     JsonField("code", &SongURL::Code),
            JsonField("url", &SongURL::URL),   JsonField("time", &SongURL::Time),
            JsonField("type", &SongURL::Type), JsonField("freeTrialInfo", &SongURL::FreeTrialInfo),
            JsonField("fee", &SongURL::Fee)};
    }
};

using SongURLResponse = kit::Envelope<AnswerStatus, std::vector<std::optional<SongURL>>>;
// The download call's answer: one song's entry.
using DownloadURLResponse = kit::Envelope<AnswerStatus, std::optional<SongURL>>;

// The download call's record: one song at a level.
struct DownloadURLParams {
    std::int64_t Id = 0;
    std::string Level;
    std::string ImmerseType = "c51";
    std::string CsrfToken;

    friend constexpr auto JsonFields(std::type_identity<DownloadURLParams>) {
        return std::tuple{JsonField("id", &DownloadURLParams::Id),
                          JsonField("level", &DownloadURLParams::Level),
                          JsonField("immerseType", &DownloadURLParams::ImmerseType),
                          JsonField("csrf_token", &DownloadURLParams::CsrfToken)};
    }
};

// The track record of a song: "artists - name.mp3", the artists' names
// trimmed and joined with a blank; NetEase's.
Track TrackOf(const Song& song);

// The lyric answer: LRC text under "lrc".
struct LyricText {
    std::string Lyric;

    friend constexpr auto JsonFields(std::type_identity<LyricText>) {
        return std::tuple{JsonField("lyric", &LyricText::Lyric)};
    }
};

struct LyricResponse : AnswerStatus {
    LyricText Lrc;

    friend constexpr auto JsonFields(std::type_identity<LyricResponse>) {
        return std::tuple_cat(JsonFields(std::type_identity<AnswerStatus>{}),
                              std::tuple{JsonField("lrc", &LyricResponse::Lrc)});
    }
};

}  // namespace tunegrab::provider::netease
