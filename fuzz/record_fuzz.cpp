// Any answer for any record a service's answer is decoded into, and any
// configuration file: the decoder fills what it can or names what it could
// not, and a configuration it read is written back in a form it reads again
// to the same record.
#include <algorithm>
#include <cctype>
#include <iterator>
#include <limits>
#include <spanstream>
#include <string>

#include "conf/config.h"
#include "fuzz/fuzz_input.h"
#include "handler/handler.h"
#include "provider/check.h"
#include "provider/kit/prepare.h"
#include "provider/kugou/chain.h"
#include "provider/kugou/login.h"
#include "provider/kugou/model.h"
#include "provider/kugou/share.h"
#include "provider/kugou/sign.h"
#include "provider/kuwo/model.h"
#include "provider/kuwo/secret.h"
#include "provider/migu/model.h"
#include "provider/netease/login.h"
#include "provider/netease/model.h"
#include "provider/qq/model.h"
#include "provider/qq/sign.h"
#include "utils/digest.h"
#include "utils/json_record.h"
#include "utils/utf8.h"
#include "utils/utf8_stream.h"

using namespace tunegrab;
namespace p = tunegrab::provider;

namespace {

template <class Record>
void Decode(std::string_view text) {
    Record record;
    (void)utils::DecodeJson(text, record);
}

void ConfigurationRoundTrip(std::string_view text) {
    conf::Config config;
    (void)conf::DecodeConfig(text, config);
    fuzz::CheckStoredRecordReadsBack(config);
    // What the program writes is always a configuration again.
    conf::Config stored;
    FUZZ_CHECK(conf::DecodeConfig(fuzz::Stored(config), stored).has_value());
}

// A failure log that anyone may have edited: every track it yields stays
// under the download directory.
void FailureLog(std::string_view text) {
    std::ispanstream log(std::span<const char>(text.data(), text.size()));
    auto tracks = handler::FailedTracksIn(*log.rdbuf());
    if (!tracks) return;
    for (const p::Track& track : *tracks) {
        FUZZ_CHECK(!track.FileName.empty() && track.FileName.find('/') == std::string::npos);
        FUZZ_CHECK(!track.SavePath.starts_with('/'));
        FUZZ_CHECK(!track.DownloadURL.empty());
    }
}

// Any cookie name and value: a Secret has two hex digits per character of
// the value, then eight for the salt.
void KuwoSecretOf(std::string_view text) {
    const std::size_t equals = text.find('=');
    if (equals == std::string_view::npos) return;
    auto secret = p::kuwo::KuwoSecret(text.substr(0, equals), text.substr(equals + 1), 12345678);
    if (!secret) return;
    FUZZ_CHECK(secret->size() == 2 * (text.size() - equals - 1) + 8);
    FUZZ_CHECK(secret->ends_with("00bc614e"));
}

// Any body: a sign is "zzc" and lower-case letters and digits, its two
// ends always there.
void QQSignOf(std::string_view text) {
    const std::string sign = p::qq::ZzcSign(text);
    FUZZ_CHECK(sign.starts_with("zzc") && sign.size() >= 3 + 7 + 8);
    for (const char c : sign) FUZZ_CHECK(std::islower(c) != 0 || std::isdigit(c) != 0);
}

// Any query and body: 32 lower-case hex digits.
void KugouSignatureOf(std::string_view text) {
    const std::size_t bar = std::min(text.find('|'), text.size());
    const std::string sign =
        p::kugou::ShareSignature(text.substr(0, bar), text.substr(bar), "salt");
    FUZZ_CHECK(sign.size() == 32);
    for (const char c : sign) FUZZ_CHECK(std::isdigit(c) != 0 || (c >= 'a' && c <= 'f'));
}

// Any Location and page of a short link's answer: a Kugou page with an id,
// or a reason.
void KugouShortLinkTarget(std::string_view text) {
    const std::size_t bar = std::min(text.find('|'), text.size());
    auto target = p::kugou::TargetOf(text.substr(0, bar), text.substr(bar));
    FUZZ_CHECK(target ? target->service == p::Service::Kugou && !target->id.empty()
                      : !target.error().Text().empty());
}

// Any chain page names its songs or says why not; any zlist query keeps
// only plain pairs, never one that could add to the call's address.
void KugouChainPageAndQuery(std::string_view text) {
    if (auto songs = p::kugou::SongsOfChainPage(text)) FUZZ_CHECK(songs->size() <= text.size());
    const std::string query = p::kugou::ListQueryOf(text);
    FUZZ_CHECK(query.size() <= text.size());
    for (const char c : query)
        FUZZ_CHECK(std::isalnum(static_cast<unsigned char>(c)) != 0 ||
                   std::string_view("_%.-=&").find(c) != std::string_view::npos);
}

// Any lyric answer of QQ Music: its base64 text decodes or is refused.
void QQLyricOf(std::string_view text) {
    p::qq::LyricResponse answer;
    (void)utils::DecodeJson(text, answer);
    if (auto bytes = utils::FromBase64(answer.Reply.Data.Lyric)) {
        FUZZ_CHECK(bytes->size() <= answer.Reply.Data.Lyric.size());
    }
}

// Any text as a song's length ("04:01") or a date: never below zero, and a
// year has four digits.
void TimesOf(std::string_view text) {
    FUZZ_CHECK(p::kit::SecondsOf(text) >= 0);
    const int year = p::kit::YearOf(text);
    FUZZ_CHECK(year == 0 || (year >= 1 && year <= 9999));
}

// Any bytes, cut into chunks of any small size: repaired as they stream
// they read as the whole text repaired at once.
void RepairedAsItStreams(std::string_view text) {
    if (text.empty()) return;
    const std::size_t chunk = 1 + static_cast<unsigned char>(text[0]) % 16;
    text.remove_prefix(1);
    std::ispanstream source(std::span<const char>(text.data(), text.size()));
    utils::Utf8RepairingBuffer repaired(*source.rdbuf(), chunk);
    const std::string streamed{std::istreambuf_iterator<char>(&repaired),
                               std::istreambuf_iterator<char>()};
    FUZZ_CHECK(streamed == utils::ToValidUtf8(text));
}

// Any lengths an address answer names, set against any song's length:
// no arithmetic on them overflows (UBSan would say so).
void NetEasePreviewOf(std::string_view text) {
    p::netease::SongURLResponse answer;
    (void)utils::DecodeJson(text, answer);
    for (const auto& entry : answer.Data) {
        if (!entry) continue;
        for (const std::int64_t song : {entry->Time, entry->Id, std::int64_t{1} << 62,
                                        std::numeric_limits<std::int64_t>::min()}) {
            (void)entry->OnlyAPreview(song);
        }
    }
}

using Decoder = void (*)(std::string_view);

constexpr Decoder kDecoders[] = {
    ConfigurationRoundTrip,
    Decode<p::kuwo::SongResponse>,
    Decode<p::kuwo::ArtistInfoResponse>,
    Decode<p::kuwo::ArtistResponse>,
    Decode<p::kuwo::AlbumResponse>,
    Decode<p::kuwo::PlaylistResponse>,
    Decode<p::kuwo::SongURLResponse>,
    Decode<p::netease::SongResponse>,
    Decode<p::netease::SongURLResponse>,
    Decode<p::netease::DownloadURLResponse>,
    Decode<p::netease::ArtistResponse>,
    Decode<p::netease::AlbumResponse>,
    Decode<p::netease::PlaylistResponse>,
    Decode<p::netease::LoginResponse>,
    Decode<p::qq::SongResponse>,
    Decode<p::qq::SingerResponse>,
    Decode<p::qq::AlbumResponse>,
    Decode<p::qq::PlaylistResponse>,
    Decode<p::qq::SongURLResponse>,
    Decode<p::kugou::SongResponse>,
    Decode<p::kugou::SongsResponse>,
    Decode<p::kugou::ArtistInfoResponse>,
    Decode<p::kugou::AlbumInfoResponse>,
    Decode<p::kugou::PlaylistInfoResponse>,
    Decode<p::kugou::SongURLResponse>,
    Decode<p::migu::SongResponse>,
    Decode<p::migu::ArtistResponse>,
    Decode<p::migu::AlbumResponse>,
    Decode<p::migu::PlaylistResponse>,
    Decode<p::migu::SongIdResponse>,
    Decode<p::migu::SongURLResponse>,
    // Appended, so that the seeds of the others keep their first byte.
    FailureLog,
    Decode<p::netease::QrKeyResponse>,
    Decode<p::netease::QrCheckStatus>,
    Decode<p::kuwo::MobileURLResponse>,
    KuwoSecretOf,
    Decode<p::qq::UrlGetVkeyResponse>,
    Decode<p::qq::CdnDispatchResponse>,
    Decode<p::qq::DissInfoResponse>,
    Decode<p::qq::TrackInfoResponse>,
    Decode<p::qq::SongInfoPageResponse>,
    Decode<p::qq::SingerDetailResponse>,
    Decode<p::qq::AlbumDetailResponse>,
    Decode<p::qq::CDInfoResponse>,
    QQSignOf,
    Decode<p::kugou::DecodeShareResponse>,
    Decode<p::kugou::SharedPlaylistInfoResponse>,
    Decode<p::kugou::SharedPlaylistSongsResponse>,
    KugouSignatureOf,
    KugouShortLinkTarget,
    Decode<p::migu::ContentSongsResponse>,
    Decode<p::migu::SongPageResponse>,
    Decode<p::migu::ListInfoResponse>,
    Decode<p::migu::SingerSongsResponse>,
    Decode<p::netease::LyricResponse>,
    QQLyricOf,
    TimesOf,
    RepairedAsItStreams,
    Decode<p::kugou::ChainResponse>,
    Decode<p::kugou::ZlistResponse>,
    Decode<p::kugou::CodeResponse>,
    Decode<p::kugou::CodeSongsResponse>,
    KugouChainPageAndQuery,
    NetEasePreviewOf,
    Decode<p::netease::AccountResponse>,
    Decode<p::qq::LoginUserInfoResponse>,
    Decode<p::kugou::QrCodeResponse>,
    Decode<p::kugou::QrStatusResponse>,
};

}  // namespace

extern "C" int LLVMFuzzerInitialize(int*, char***) {
    fuzz::QuietLogs();
    return 0;
}

// The first byte picks the record, the rest is the answer.
extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    if (size == 0) return 0;
    const std::string_view answer = fuzz::Text(data + 1, size - 1);
    const std::size_t count = sizeof kDecoders / sizeof kDecoders[0];
    kDecoders[data[0] % count](answer);
    // A health check's look at a track's first bytes.
    (void)tunegrab::provider::LooksLikeAudio(answer);
    return 0;
}
