#include "provider/netease/login.h"

#include <chrono>

#include "provider/context.h"
#include "provider/kit/call.h"
#include "provider/netease/api.h"
#include "utils/ascii.h"
#include "utils/digest.h"
#include "utils/timestamp.h"
#include "utils/utf8.h"

namespace tunegrab::provider::netease {

LoginRequest NewLoginRequest(const std::string& phone, const std::string& password) {
    LoginRequest login;
    login.Params.Phone = phone;
    login.Params.Password = utils::Md5Hex(password);
    login.Params.RememberLogin = true;
    return login;
}

Result<> LoginRequest::Do(const Context& run) {
    static constexpr kit::Step<LoginResponse> kLogin{.request = "LoginRequest", .name = "Login"};
    std::vector<kite::Cookie> cookies;
    if (auto done = kit::Call(
            kLogin,
            [&] {
                kite::Response answer = request(run, "/weapi/login/cellphone", Params);
                cookies = answer.Cookies();
                return answer;
            },
            Response);
        !done) {
        return std::unexpected(done.error());
    }
    run.config.Cookies = std::move(cookies);
    return {};
}

bool isAuthenticated(const conf::Config& config) {
    const auto now = utils::Timestamp::FromTimePoint(std::chrono::system_clock::now());
    for (const kite::Cookie& cookie : config.Cookies) {
        if (utils::EqualFoldAscii(cookie.Name, "MUSIC_U") && !cookie.Expires.IsZero() &&
            now.Before(cookie.Expires)) {
            return true;
        }
    }
    return false;
}

Result<> login(const Context& run) {
    const std::string phone = run.terminal.ReadLine("Enter Phone Number: ");
    const std::string password = run.terminal.ReadSecret("Enter Password: ");
    return NewLoginRequest(std::string(utils::TrimWhiteSpace(phone)),
                           std::string(utils::TrimWhiteSpace(password)))
        .Do(run);
}

bool SessionRequest::RequireLogin(const Context& run) { return !isAuthenticated(run.config); }

Result<> SessionRequest::Login(const Context& run) { return login(run); }

}  // namespace tunegrab::provider::netease
