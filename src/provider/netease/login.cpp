#include "provider/netease/login.h"

#include <termios.h>
#include <unistd.h>

#include <chrono>
#include <cstdio>
#include <mutex>
#include <optional>

#include "conf/config.h"
#include "provider/kit/call.h"
#include "provider/netease/api.h"
#include "scribe/scribe.h"
#include "utils/digest.h"
#include "utils/interrupt.h"
#include "utils/timestamp.h"
#include "utils/utf8.h"

namespace tunegrab::provider::netease {
namespace {

// Reads up to and including the next line feed, byte by byte so that
// nothing meant for a later read is taken; what was read counts also when
// the input ends or fails.
std::string ReadLine(int fd) {
    std::string line;
    char c;
    while (::read(fd, &c, 1) == 1) {
        line += c;
        if (c == '\n') break;
    }
    return line;
}

// Reads one line from the terminal with echo off, and puts the terminal back
// afterwards, also when the run is interrupted meanwhile. Without a terminal
// nothing is read.
std::string ReadPassword(int fd) {
    termios original{};
    if (::tcgetattr(fd, &original) != 0) return {};
    termios silent = original;
    silent.c_lflag &= static_cast<tcflag_t>(~ECHO);
    silent.c_lflag |= ICANON;
    const auto restore = [fd, original] { ::tcsetattr(fd, TCSAFLUSH, &original); };
    const auto on_interrupt = utils::OnInterrupt(restore);
    if (::tcsetattr(fd, TCSAFLUSH, &silent) != 0) return {};
    std::string password = ReadLine(fd);
    restore();
    return password;
}

void Print(std::string_view text) {
    std::fwrite(text.data(), 1, text.size(), stdout);
    std::fflush(stdout);
}

}  // namespace

LoginRequest NewLoginRequest(const std::string& phone, const std::string& password) {
    LoginRequest login;
    login.Params.Phone = phone;
    login.Params.Password = utils::Md5Hex(password);
    login.Params.RememberLogin = true;
    return login;
}

Result<> LoginRequest::Do() {
    static constexpr kit::Step<LoginResponse> kLogin{.request = "LoginRequest", .name = "Login"};
    std::vector<kite::Cookie> cookies;
    if (auto done = kit::Call(
            kLogin,
            [&] {
                kite::Response answer = request("/weapi/login/cellphone", Params);
                cookies = answer.Cookies();
                return answer;
            },
            Response);
        !done) {
        return std::unexpected(done.error());
    }
    conf::Conf().Cookies = std::move(cookies);
    return {};
}

bool isAuthenticated() {
    const auto now = utils::Timestamp::FromTimePoint(std::chrono::system_clock::now());
    for (const kite::Cookie& cookie : conf::Conf().Cookies) {
        std::string name = cookie.Name;
        for (char& c : name) {
            if (c >= 'a' && c <= 'z') c = static_cast<char>(c - 'a' + 'A');
        }
        if (name == "MUSIC_U" && !cookie.Expires.IsZero() && now.Before(cookie.Expires))
            return true;
    }
    return false;
}

Result<> login() {
    Print("Enter Phone Number: ");
    const std::string phone = ReadLine(STDIN_FILENO);
    Print("Enter Password: ");
    const std::string password = ReadPassword(STDIN_FILENO);
    Print("\n");
    return NewLoginRequest(std::string(utils::TrimWhiteSpace(phone)),
                           std::string(utils::TrimWhiteSpace(password)))
        .Do();
}

bool SessionRequest::RequireLogin() { return !isAuthenticated(); }

Result<> SessionRequest::Login() { return login(); }

}  // namespace tunegrab::provider::netease
