// The answers of the Kuwo web API.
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

namespace tunegrab::provider::kuwo {

using utils::JsonField;

// A count that some answers send as a number and others as text ("250").
struct Count {
    std::int64_t Value = 0;
};
void JsonDecode(const nlohmann::json& json, Count& count, utils::JsonDecoder& decoder);
nlohmann::ordered_json JsonEncode(const Count& count, utils::JsonEncoder& encoder);

struct Song {
    std::string MusicRId;
    std::int64_t RId = 0;
    std::string Name;
    std::string Artist;
    bool IsListenFee = false;
    std::string Album;
    Count Duration;        // seconds
    std::string AlbumPic;  // the album's image, where given
    std::string Pic;       // the song's image

    friend constexpr auto JsonFields(std::type_identity<Song>) {
        return std::tuple{JsonField("musicrid", &Song::MusicRId),
                          JsonField("rid", &Song::RId),
                          JsonField("name", &Song::Name),
                          JsonField("artist", &Song::Artist),
                          JsonField("isListenFee", &Song::IsListenFee),
                          JsonField("album", &Song::Album),
                          JsonField("duration", &Song::Duration),
                          JsonField("albumpic", &Song::AlbumPic),
                          JsonField("pic", &Song::Pic)};
    }
};

// Lists may hold null entries; they are skipped.
using SongList = std::vector<std::optional<Song>>;

// The status of every catalogue answer: code 200 is success.
using AnswerStatus = kit::CodeStatus<200>;

struct ArtistData {
    SongList List;
    kuwo::Count Total;

    friend constexpr auto JsonFields(std::type_identity<ArtistData>) {
        return std::tuple{JsonField("list", &ArtistData::List),
                          JsonField("total", &ArtistData::Total)};
    }
};

struct AlbumData {
    std::int64_t AlbumId = 0;
    std::string Album;
    SongList MusicList;
    kuwo::Count Total;

    friend constexpr auto JsonFields(std::type_identity<AlbumData>) {
        return std::tuple{
            JsonField("albumId", &AlbumData::AlbumId), JsonField("album", &AlbumData::Album),
            JsonField("musicList", &AlbumData::MusicList), JsonField("total", &AlbumData::Total)};
    }
};

struct PlaylistData {
    std::int64_t Id = 0;
    std::string Name;
    SongList MusicList;
    kuwo::Count Total;

    friend constexpr auto JsonFields(std::type_identity<PlaylistData>) {
        return std::tuple{JsonField("id", &PlaylistData::Id),
                          JsonField("name", &PlaylistData::Name),
                          JsonField("musicList", &PlaylistData::MusicList),
                          JsonField("total", &PlaylistData::Total)};
    }
};

struct Artist {
    std::int64_t Id = 0;
    std::string Name;

    friend constexpr auto JsonFields(std::type_identity<Artist>) {
        return std::tuple{JsonField("id", &Artist::Id), JsonField("name", &Artist::Name)};
    }
};

using SongResponse = kit::Envelope<AnswerStatus, std::optional<Song>>;
using ArtistResponse = kit::Envelope<AnswerStatus, ArtistData>;
using AlbumResponse = kit::Envelope<AnswerStatus, AlbumData>;
using PlaylistResponse = kit::Envelope<AnswerStatus, PlaylistData>;
using ArtistInfoResponse = kit::Envelope<AnswerStatus, Artist>;

// The address answer words its failures with a comma: "404, not found".
struct AddressStatus : AnswerStatus {
    using StatusRecord = AddressStatus;
    std::string Text() const;

    friend constexpr auto JsonFields(std::type_identity<AddressStatus>) {
        return JsonFields(std::type_identity<AnswerStatus>{});
    }
};

// The mobile address call's answer (mobi.s, convert_url_with_sign).
struct MobileAddress {
    std::int64_t Bitrate = 0;  // kbit/s; 1 marks a placeholder
    std::string Format;        // "mp3", "flac"
    std::int64_t Rid = 0;      // the song it is for, which a placeholder is not
    Count Duration;            // seconds, in the answers of 2026; 0: not said
    std::string URL;

    friend constexpr auto JsonFields(std::type_identity<MobileAddress>) {
        return std::tuple{
            JsonField("bitrate", &MobileAddress::Bitrate),
            JsonField("format", &MobileAddress::Format), JsonField("rid", &MobileAddress::Rid),
            JsonField("duration", &MobileAddress::Duration), JsonField("url", &MobileAddress::URL)};
    }
};

// Its status: 407 is Kuwo's word for a region it does not serve.
struct MobileStatus : AnswerStatus {
    using StatusRecord = MobileStatus;
    std::string Text() const;

    friend constexpr auto JsonFields(std::type_identity<MobileStatus>) {
        return JsonFields(std::type_identity<AnswerStatus>{});
    }
};

using MobileURLResponse = kit::Envelope<MobileStatus, std::optional<MobileAddress>>;

struct SongURLResponse : AddressStatus {
    std::string URL;

    friend constexpr auto JsonFields(std::type_identity<SongURLResponse>) {
        return std::tuple_cat(JsonFields(std::type_identity<AnswerStatus>{}),
                              std::tuple{JsonField("url", &SongURLResponse::URL)});
    }
};

// The track record of a song: "artist - name.mp3", playable, Kuwo's.
Track TrackOf(const Song& song);

}  // namespace tunegrab::provider::kuwo
