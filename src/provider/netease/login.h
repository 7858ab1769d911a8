// The NetEase phone login and the session it leaves in the configuration.
#pragma once

#include <cstdint>
#include <string>
#include <tuple>
#include <type_traits>

#include "conf/config.h"
#include "provider/netease/model.h"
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

class LoginRequest {
public:
    LoginParams Params;
    LoginResponse Response;

    // Logs in; on success the configuration's cookies are those the answer set.
    Result<> Do(const Context& run);
};

// The password itself is neither kept nor logged, only its digest.
LoginRequest NewLoginRequest(const std::string& phone, const std::string& password);

// Whether the configuration holds a MUSIC_U cookie (in any letter case) that
// expires after now.
bool isAuthenticated(const conf::Config& config);

// Asks for the phone number and, without echo, the password on the terminal,
// then logs in.
Result<> login(const Context& run);

}  // namespace tunegrab::provider::netease
