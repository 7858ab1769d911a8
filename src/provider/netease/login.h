// The NetEase phone login and the session it leaves in the configuration.
#pragma once

#include <chrono>
#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <tuple>
#include <type_traits>

#include "conf/config.h"
#include "conf/settings.h"
#include "provider/kit/outcome.h"
#include "provider/netease/model.h"
#include "provider/netease/settings.h"
#include "provider/provider.h"
#include "utils/error.h"
#include "utils/json_record.h"

namespace tunegrab::provider::netease {

struct LoginParams {
    std::string Phone;
    std::string Password;  // MD5 of the password, 32 lower-case hexadecimal digits
    bool RememberLogin = true;

    friend constexpr auto JsonFields(std::type_identity<LoginParams>) {
        return std::tuple{utils::JsonField("phone", &LoginParams::Phone),
                          utils::JsonField("password", &LoginParams::Password),
                          utils::JsonField("rememberLogin", &LoginParams::RememberLogin)};
    }
};

struct LoginResponse : AnswerStatus {
    std::int64_t LoginType = 0;

    friend constexpr auto JsonFields(std::type_identity<LoginResponse>) {
        return std::tuple_cat(JsonFields(std::type_identity<AnswerStatus>{}),
                              std::tuple{utils::JsonField("loginType", &LoginResponse::LoginType)});
    }
};

// The QR login's key.
struct QrKeyResponse : AnswerStatus {
    std::string Unikey;

    friend constexpr auto JsonFields(std::type_identity<QrKeyResponse>) {
        return std::tuple_cat(JsonFields(std::type_identity<AnswerStatus>{}),
                              std::tuple{utils::JsonField("unikey", &QrKeyResponse::Unikey)});
    }
};

// The poll's own codes: 800 expired, 801 waiting for the scan, 802 scanned
// and waiting for the confirmation, 803 logged in. Any other code is a
// failure; 8821 right after 802 is the service's check of the device.
enum QrState : std::int64_t {
    kQrExpired = 800,
    kQrWaiting = 801,
    kQrScanned = 802,
    kQrDone = 803,
    kQrDeviceCheck = 8821,
};

struct QrCheckStatus : AnswerStatus {
    using StatusRecord = QrCheckStatus;
    bool Succeeded() const { return Code >= kQrExpired && Code <= kQrDone; }

    friend constexpr auto JsonFields(std::type_identity<QrCheckStatus>) {
        return JsonFields(std::type_identity<AnswerStatus>{});
    }
};

// Polls for the confirmation of a shown QR code, at most this many times:
// with the default interval, three minutes.
inline constexpr int kQrPolls = 72;

// Shows the QR code of a login address on the terminal, with the address
// under it, and polls until the phone confirmed it (the session is then in
// the configuration), the code expired, or kQrPolls went by. One code, one
// login: nothing is tried again. The code and the polls are those of the web
// player since 2026: a chain id of the configuration's device id (made on
// its first QR login and stored with it) in the code and in every poll.
Result<> QrLogin(const Context& run);

// Logs in with the phone number and password; on success the
// configuration's cookies are those the answer set. The password itself is
// neither kept nor logged, only its digest is sent. A refusal that only a
// browser can answer says so, with what to do instead.
Result<> PhoneLogin(const Context& run, const std::string& phone, const std::string& password);

// A login answer's cookies as tunegrab.json keeps them: each with the
// instant it expires, Max-Age counted from now.
std::vector<kite::Cookie> StoredSession(std::vector<kite::Cookie> cookies);

// Whether the configuration holds a MUSIC_U cookie (in any letter case) that
// expires after now.
bool IsAuthenticated(const conf::Config& config);

// The account call's answer: the account and its profile, both null for a
// session the service no longer takes.
struct AccountProfile {
    std::int64_t UserId = 0;
    std::string Nickname;

    friend constexpr auto JsonFields(std::type_identity<AccountProfile>) {
        return std::tuple{utils::JsonField("userId", &AccountProfile::UserId),
                          utils::JsonField("nickname", &AccountProfile::Nickname)};
    }
};

struct AccountResponse : AnswerStatus {
    std::optional<AccountProfile> Profile;

    friend constexpr auto JsonFields(std::type_identity<AccountResponse>) {
        return std::tuple_cat(JsonFields(std::type_identity<AnswerStatus>{}),
                              std::tuple{utils::JsonField("profile", &AccountResponse::Profile)});
    }
};

// Whether NetEase takes the stored session (nuser/account/get): "account
// NICKNAME (ID)" where it does; a refusal, or an answer of no account, where
// it does not.
kit::Outcome<std::string> CheckSession(const Context& run);

// Whether the stored session can be renewed: its login was to be
// remembered (`__remember_me=true`).
bool Renewable(const std::vector<kite::Cookie>& stored);

// Renews the stored session (login/token/refresh): the cookies the answer
// sets replace the stored ones of their names. An answer without a session
// cookie renews nothing and fails; the stored session is then as it was.
Result<> Renew(const Context& run);

// What a user without a phone login can do instead.
// Why a song that NetEase keeps from visitors is not saved.
inline constexpr std::string_view kNeedsLogin = "needs a NetEase login: -login qr or -cookies FILE";

inline constexpr std::string_view kImportAdvice =
    "log in with a browser and import its session: -cookies FILE (a cookies.txt export) or "
    "TUNEGRAB_NETEASE_COOKIE=\"MUSIC_U=...\"";

// What a login not asked for in a form says first: how to import a
// browser's session, before the QR code is shown.
inline constexpr std::string_view kFirstLoginAdvice =
    "NetEase needs a login. What works best: log in at music.163.com in a browser, export its "
    "cookies as a cookies.txt file (an export extension of the browser writes one) and run "
    "tunegrab again with -cookies cookies.txt. Or scan the QR code below with the NetEase Cloud "
    "Music app; -login phone logs in with a phone number and password instead.\n";

// Logs in as the configuration asks: a QR code, or the phone number and,
// without echo, the password asked on the terminal; where no form was
// asked for, kFirstLoginAdvice and then a QR code. Without a terminal
// nothing is asked nor sent.
Result<> Login(const Context& run);

// Whether a failed phone login's code means that NetEase refuses phone
// logins of this client (which another try will not change).
bool PhoneLoginRefused(std::int64_t code);

}  // namespace tunegrab::provider::netease
