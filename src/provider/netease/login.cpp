#include "provider/netease/login.h"

#include <fmt/format.h>

#include <algorithm>
#include <chrono>
#include <random>
#include <thread>

#include "kite/cookie_file.h"
#include "provider/context.h"
#include "provider/kit/call.h"
#include "provider/netease/api.h"
#include "utils/ascii.h"
#include "utils/digest.h"
#include "utils/error.h"
#include "utils/file.h"
#include "utils/timestamp.h"
#include "utils/utf8.h"

namespace tunegrab::provider::netease {

namespace {

// The exchange of a login call for kit::Call: the answer, and the session
// cookies that its Set-Cookie headers carry kept in `cookies`.
template <class Post>
auto KeepingCookies(Post post, std::vector<kite::Cookie>& cookies) {
    // `cookies` is held by reference and must outlive the exchange. Each run of the exchange
    // replaces its content, so the cookies of the last answer are the ones that remain.
    return [post = std::move(post), &cookies] {
        kite::Response answer = post();
        cookies = answer.Cookies();
        return answer;
    };
}

}  // namespace

Result<> PhoneLogin(const Context& run, const std::string& phone, const std::string& password) {
    static constexpr kit::Step<LoginResponse> kLogin{.request = "LoginRequest", .name = "Login"};
    LoginParams params;
    params.Phone = phone;
    // The record carries the MD5 digest in hexadecimal, not the password itself.
    params.Password = utils::Md5Hex(password);
    params.RememberLogin = true;
    std::vector<kite::Cookie> cookies;
    LoginResponse answer;
    if (auto done = kit::Call(
            kLogin,
            KeepingCookies([&] { return PostWeapi(run, "/weapi/login/cellphone", params); },
                           cookies),
            answer);
        !done) {
        // The answer record is filled by reference, so its code can still be read after the call
        // has failed. A code that PhoneLoginRefused knows adds the advice to import a session;
        // other failures are returned as they came.
        if (PhoneLoginRefused(answer.Code)) {
            return std::unexpected(Wrap(done.error().error,
                                        "{}; NetEase takes no phone login from this client now: {}",
                                        done.error().error, kImportAdvice));
        }
        return std::unexpected(done.error());
    }
    // Reached only after a successful call, so a failed login leaves the earlier cookies in place.
    run.config.Cookies = StoredSession(std::move(cookies));
    return {};
}

std::vector<kite::Cookie> StoredSession(std::vector<kite::Cookie> cookies) {
    // Expiry is fixed against the clock at the moment of login, because IsAuthenticated compares
    // it with the clock at some later time.
    return kite::WithAbsoluteExpiry(
        std::move(cookies), utils::Timestamp::FromTimePoint(std::chrono::system_clock::now()));
}

kit::Outcome<std::string> CheckSession(const Context& run) {
    static constexpr kit::Step<AccountResponse> kAccount{
        .request = "SessionRequest", .name = "GetAccount", .session_of = "NetEase"};
    auto answer = kit::Fetch(kAccount, [&] {
        return PostWeapi(run, "/weapi/w/nuser/account/get", nlohmann::ordered_json::object());
    });
    if (!answer) return std::unexpected(answer.error());
    // A code of 200 without a profile is no login either.
    if (!answer->Profile) {
        return std::unexpected(
            kit::CallError{kit::Failure::kRefused,
                           Error("SessionRequest: GetAccount: the answer names no account")});
    }
    return fmt::format("account {} ({})", answer->Profile->Nickname,
                       static_cast<long long>(answer->Profile->UserId));
}

bool Renewable(const std::vector<kite::Cookie>& stored) {
    // NetEase renews a session only where its login was to be remembered.
    return std::ranges::any_of(stored, [](const kite::Cookie& cookie) {
        return utils::EqualFoldAscii(cookie.Name, "__remember_me") && cookie.Value == "true";
    });
}

Result<> Renew(const Context& run) {
    static constexpr kit::Step<AnswerStatus> kRefresh{.request = "LoginRequest",
                                                      .name = "RefreshToken"};
    AnswerStatus answer;
    std::vector<kite::Cookie> cookies;
    if (auto done = kit::Call(kRefresh,
                              KeepingCookies(
                                  [&] {
                                      return PostWeapi(run, "/weapi/login/token/refresh",
                                                       nlohmann::ordered_json::object());
                                  },
                                  cookies),
                              answer);
        !done) {
        return std::unexpected(done.error().error);
    }
    // An answer without the session cookie renews nothing: the stored one
    // stays, never replaced by an empty one.
    const bool session = std::ranges::any_of(cookies, [](const kite::Cookie& cookie) {
        return utils::EqualFoldAscii(cookie.Name, "MUSIC_U") && !cookie.Value.empty();
    });
    if (!session) {
        return std::unexpected(Error("LoginRequest: RefreshToken: the answer holds no MUSIC_U"));
    }
    // What came replaces what was stored under its name; the rest stays.
    std::vector<kite::Cookie> renewed = StoredSession(std::move(cookies));
    for (const kite::Cookie& kept : run.config.Cookies) {
        const bool replaced = std::ranges::any_of(renewed, [&](const kite::Cookie& cookie) {
            return utils::EqualFoldAscii(cookie.Name, kept.Name);
        });
        if (!replaced) renewed.push_back(kept);
    }
    run.config.Cookies = std::move(renewed);
    return {};
}

bool IsAuthenticated(const conf::Config& config) {
    const auto now = utils::Timestamp::FromTimePoint(std::chrono::system_clock::now());
    for (const kite::Cookie& cookie : config.Cookies) {
        // The cookie's name is compared without regard to case. A cookie without an expiry does
        // not count as a login, nor does one whose expiry has passed. The check is local and sends
        // no request.
        if (utils::EqualFoldAscii(cookie.Name, "MUSIC_U") && !cookie.Expires.IsZero() &&
            now.Before(cookie.Expires)) {
            return true;
        }
    }
    return false;
}

namespace {

// Without a terminal nobody can type a phone number or see a QR code.
Result<> NoTerminal(std::string_view missing) {
    return std::unexpected(Errorf("there is no terminal to {}; {}", missing, kImportAdvice));
}

// What the status line says for a poll's code.
std::string_view QrStateText(std::int64_t code) {
    // Any code other than the scanned one reads as waiting. QrLogin deals with the expired and
    // finished codes before it asks for this text.
    return code == kQrScanned ? "scanned: confirm the login on the phone" : "waiting for the scan";
}

}  // namespace

Result<> QrLogin(const Context& run) {
    if (!run.terminal.Interactive()) return NoTerminal("show a QR code on");
    static constexpr kit::Step<QrKeyResponse> kKey{.request = "QrLoginRequest", .name = "GetKey"};
    QrKeyResponse key;
    if (auto got = kit::Call(
            kKey,
            [&] {
                return PostApi(run, "/api/login/qrcode/unikey", {{"type", "1"}});
            },
            key);
        !got) {
        return std::unexpected(got.error());
    }
    // The key goes into both the QR address and each poll, so nothing further can work without it.
    if (key.Unikey.empty()) return std::unexpected(Error("QrLoginRequest: no key in the answer"));

    // The device the logins of this configuration present themselves as.
    if (run.config.DeviceId.empty()) {
        // Made only when the configuration has no device id, and stored there so that later logins
        // reuse it. The number runs from 0 to 999,999 without padding: 42 gives "unknown-42".
        std::mt19937_64 random{std::random_device{}()};
        run.config.DeviceId =
            fmt::format("unknown-{}", std::uniform_int_distribution<int>(0, 999'999)(random));
    }
    const auto now_ms = std::chrono::duration_cast<std::chrono::milliseconds>(
                            std::chrono::system_clock::now().time_since_epoch())
                            .count();
    // This one string goes into the QR address and into the header of the polls, so it is built
    // once, before both; a second reading of the clock would give a different one.
    const std::string chain = fmt::format("v1_{}_web_login_{}", run.config.DeviceId, now_ms);
    const std::string address = fmt::format(
        "https://{}/st/platform/scanlogin?codekey={}&chainId={}&hdw_device=web&hdw_appid=web&"
        "hitExp=1",
        run.services.netease.web_host, key.Unikey, chain);
    run.terminal.ShowQrCode(address);
    run.terminal.Show("Scan the code with the NetEase Cloud Music app, or open on the phone:\n" +
                      address + "\n");

    static constexpr kit::Step<QrCheckStatus> kCheck{.request = "QrLoginRequest",
                                                     .name = "CheckKey"};
    // No device token: only the service's fingerprint script in a browser
    // makes one.
    const kite::Value poll{
        {"key", key.Unikey}, {"type", "1"}, {"noCheckToken", "true"}, {"ydDeviceToken", ""}};
    const kite::Value headers{{"X-loginMethod", "QrCode"}, {"x-login-chain-id", chain}};
    // The last code shown on the status line. It keeps the line from being redrawn without a
    // change, and it tells a failed poll whether the scan had already been seen.
    std::int64_t shown = 0;
    for (int attempt = 0; attempt < kQrPolls; ++attempt) {
        // The wait comes before each poll, the first included. The login thus gives up after about
        // kQrPolls times qr_poll_ms, plus the time that the requests take: 100 polls at 2000 ms
        // would be 200 seconds.
        std::this_thread::sleep_for(std::chrono::milliseconds(run.settings.qr_poll_ms));
        QrCheckStatus state;
        // Fresh for each poll, so the session check below sees only the cookies of the answer that
        // confirmed the login.
        std::vector<kite::Cookie> cookies;
        Result<> checked = kit::Call(kCheck,
                                     KeepingCookies(
                                         [&] {
                                             return PostApi(run, "/api/login/qrcode/client/login",
                                                            poll, {kite::WithHeaders(headers)});
                                         },
                                         cookies),
                                     state);
        if (!checked) {
            // The status line is written without a line break, so one is needed before an error is
            // reported. The same holds for the other ways out of this loop.
            run.terminal.Show("\n");
            // The device check has its own message only if an earlier poll showed the scan;
            // otherwise the code falls through to the general error. A failed poll ends the login
            // in either case.
            if (shown == kQrScanned && state.Code == kQrDeviceCheck) {
                return std::unexpected(
                    Wrap(checked.error(),
                         "NetEase asked, after the scan, for a check of this device that only its "
                         "web page can pass; {}",
                         kImportAdvice));
            }
            return std::unexpected(Wrap(checked.error(), "{}; {}", checked.error(), kImportAdvice));
        }
        if (state.Code == kQrExpired) {
            run.terminal.Show("\n");
            return std::unexpected(
                Error("the QR code expired before it was confirmed; run again for a new one"));
        }
        if (state.Code == kQrDone) {
            run.terminal.Show("\n");
            // A confirmed login without a MUSIC_U value would leave nothing to authenticate with,
            // so it is reported as an error and the stored cookies stay as they were.
            const bool session = std::ranges::any_of(cookies, [](const kite::Cookie& cookie) {
                return utils::EqualFoldAscii(cookie.Name, "MUSIC_U") && !cookie.Value.empty();
            });
            if (!session) {
                return std::unexpected(
                    Errorf("NetEase confirmed the QR login but sent no session (MUSIC_U); {}",
                           kImportAdvice));
            }
            run.config.Cookies = StoredSession(std::move(cookies));
            return {};
        }
        if (state.Code != shown) {
            // "\r" goes back to the start of the line and "\x1b[K" clears the rest of it, so a
            // shorter text leaves nothing of a longer one behind.
            run.terminal.Show(fmt::format("\rQR login: {}\x1b[K", QrStateText(state.Code)));
            shown = state.Code;
        }
    }
    run.terminal.Show("\n");
    return std::unexpected(
        Error("no confirmation of the QR code came in time; run again for a new one"));
}

Result<> Login(const Context& run) {
    // Asking nobody would send an empty phone number and the digest of an
    // empty password.
    const std::string& method = run.config.LoginMethod;
    if (!run.terminal.Interactive()) {
        // The message names what the terminal was needed for, so that it fits the chosen login
        // method.
        return NoTerminal(method == "phone" ? "ask for a phone number on" : "show a QR code on");
    }
    if (method == "qr") return QrLogin(run);
    if (method.empty()) {
        // The import is what works best today: it comes first.
        run.terminal.Show(kFirstLoginAdvice);
        // No method is configured: the advice is shown, and the QR login follows without a
        // question.
        return QrLogin(run);
    }
    run.terminal.Show(
        "Press Enter without a number to log in with a QR code instead; a browser's session "
        "can be imported with -cookies FILE.\n");
    const std::string phone = run.terminal.ReadLine("Enter Phone Number: ");
    // A blank number, spaces included, switches to the QR login before the password is asked for.
    if (utils::TrimWhiteSpace(phone).empty()) return QrLogin(run);
    const std::string password = run.terminal.ReadSecret("Enter Password: ");
    return PhoneLogin(run, std::string(utils::TrimWhiteSpace(phone)),
                      std::string(utils::TrimWhiteSpace(password)));
}

// Looks at the code alone and has no side effects. PhoneLogin uses it to choose the wording of its
// error, so a code added here changes the advice and not the outcome.
bool PhoneLoginRefused(std::int64_t code) {
    // A captcha, a verification page, a "security risk", a login from abroad:
    // none can be answered without a browser.
    return code == 8821 || code == -462 || code == 10003 || code == 10004 || code == 250;
}

}  // namespace tunegrab::provider::netease
