#include "provider/kugou/login.h"

#include <fmt/format.h>
#include <openssl/bn.h>
#include <openssl/evp.h>

#include <array>
#include <chrono>
#include <memory>
#include <random>
#include <thread>
#include <vector>

#include "kite/value.h"
#include "provider/context.h"
#include "provider/kit/call.h"
#include "provider/kit/session.h"
#include "provider/kugou/sign.h"
#include "provider/spec.h"
#include "utils/digest.h"

namespace tunegrab::provider::kugou {
namespace {

// The web player's app id: its QR login gives a token of the web's, which
// the web calls take, as they take a browser's.
constexpr std::string_view kWebAppId = "1014";
constexpr std::string_view kQrPage = "https://h5.kugou.com/apps/loginQRCode/html/index.html";
// About three minutes of polls at the default pace, as NetEase's QR login.
constexpr int kQrPolls = 72;
// The token's lifetime is not told: from hours to a month, by reports.
// Stored for this long, it is asked for again no later than that.
constexpr std::chrono::hours kSessionLasts{24 * 30};

constexpr std::string_view kNoTerminal =
    "there is no terminal to show a QR code on; log in to kugou.com with a browser and import "
    "its session: -cookies FILE";

enum QrState : std::int64_t { kQrExpired = 0, kQrWaiting = 1, kQrScanned = 2, kQrDone = 4 };

// A GET of the login host's path with the web player's query and its
// signature: the call's own pairs, then the device's.
kite::Response GetSigned(const Context& run, std::string_view path,
                         std::vector<std::pair<std::string, std::string>> pairs,
                         const Device& device) {
    const std::string now = NowMilliseconds();
    for (auto& [key, value] :
         std::vector<std::pair<std::string, std::string>>{{"srcappid", "2919"},
                                                          {"dfid", "-"},
                                                          {"mid", device.mid},
                                                          {"uuid", device.mid},
                                                          {"clientver", "20000"},
                                                          {"clienttime", now}}) {
        pairs.emplace_back(std::move(key), std::move(value));
    }
    // Signed as it is sent, each value escaped, as the other web calls are.
    std::string query;
    for (const auto& [key, value] : pairs) {
        query += (query.empty() ? "" : "&") + key + "=" + kite::EscapeFormComponent(value);
    }
    const std::string address =
        fmt::format("https://{}{}?{}&signature={}", run.services.kugou.login_host, path, query,
                    ShareSignature(query, "", run.services.kugou.web_salt));
    return run.client.GetWithStatusOk(Service::Kugou, address, {kite::WithoutRedirects()});
}

std::string_view QrStateText(std::int64_t state) {
    return state == kQrScanned ? "scanned: confirm the login on the phone" : "waiting for the scan";
}

// The session as the web player keeps it in its cookies, of the web
// host's domain (kugou.com) and all below it.
std::vector<kite::Cookie> SessionCookies(const Context& run, const QrStatusData& done,
                                         const Device& device) {
    const auto expires =
        utils::Timestamp::FromTimePoint(std::chrono::system_clock::now() + kSessionLasts);
    std::vector<kite::Cookie> cookies;
    for (auto [name, value] : std::vector<std::pair<std::string, std::string>>{
             {"KuGoo", fmt::format("KugooID={}&t={}&a_id={}", static_cast<long long>(done.UserId),
                                   done.Token, kWebAppId)},
             {"kg_mid", device.mid},
             {"kg_dfid", "-"}}) {
        kite::Cookie cookie;
        cookie.Name = std::move(name);
        cookie.Value = std::move(value);
        cookie.Domain = kit::HostOf(run.services.kugou.web_host);
        cookie.Path = "/";
        cookie.Expires = expires;
        cookies.push_back(std::move(cookie));
    }
    return cookies;
}

}  // namespace

std::string MidOf(std::string_view guid) {
    std::array<unsigned char, EVP_MAX_MD_SIZE> digest{};
    unsigned int length = 0;
    EVP_Digest(guid.data(), guid.size(), digest.data(), &length, EVP_md5(), nullptr);
    const std::unique_ptr<BIGNUM, decltype(&BN_free)> number(
        BN_bin2bn(digest.data(), static_cast<int>(length), nullptr), BN_free);
    if (!number) return "0";
    const std::unique_ptr<char, void (*)(char*)> text(BN_bn2dec(number.get()),
                                                      [](char* made) { OPENSSL_free(made); });
    return text ? std::string(text.get()) : "0";
}

Device NewDevice() {
    std::random_device entropy;
    std::array<unsigned char, 16> bytes{};
    for (unsigned char& byte : bytes) byte = static_cast<unsigned char>(entropy() & 0xFF);
    bytes[6] = static_cast<unsigned char>((bytes[6] & 0x0F) | 0x40);  // version 4
    bytes[8] = static_cast<unsigned char>((bytes[8] & 0x3F) | 0x80);  // the RFC 4122 variant
    std::string uuid;
    for (std::size_t i = 0; i < bytes.size(); ++i) {
        if (i == 4 || i == 6 || i == 8 || i == 10) uuid += '-';
        uuid += fmt::format("{:02x}", bytes[i]);
    }
    Device device;
    device.guid = utils::Md5Hex(uuid);
    device.mid = MidOf(device.guid);
    return device;
}

Result<> QrLogin(const Context& run) {
    if (!run.terminal.Interactive()) return std::unexpected(Error(std::string(kNoTerminal)));
    static constexpr kit::Step<QrCodeResponse> kCode{.request = "QrLoginRequest",
                                                     .name = "GetQrCode"};
    const Device device = NewDevice();
    auto code = kit::Fetch(kCode, [&] {
        return GetSigned(run, "/v2/qrcode",
                         {{"appid", std::string(kWebAppId)},
                          {"type", "1"},
                          {"plat", "4"},
                          {"qrcode_txt", fmt::format("{}?appid={}&", kQrPage, kWebAppId)}},
                         device);
    });
    if (!code) return std::unexpected(code.error().error);
    if (code->Data.Qrcode.empty()) {
        return std::unexpected(Error("QrLoginRequest: no code in the answer"));
    }
    const std::string address =
        fmt::format("{}?qrcode={}", kQrPage, kite::EscapeFormComponent(code->Data.Qrcode));
    run.terminal.ShowQrCode(address);
    run.terminal.Show("Scan the code with the Kugou app, or open on the phone:\n" + address + "\n");

    static constexpr kit::Step<QrStatusResponse> kPoll{.request = "QrLoginRequest",
                                                       .name = "GetQrStatus"};
    std::int64_t shown = -1;
    for (int attempt = 0; attempt < kQrPolls; ++attempt) {
        std::this_thread::sleep_for(std::chrono::milliseconds(run.settings.qr_poll_ms));
        auto state = kit::Fetch(kPoll, [&] {
            return GetSigned(
                run, "/v2/get_userinfo_qrcode",
                {{"plat", "4"}, {"appid", std::string(kWebAppId)}, {"qrcode", code->Data.Qrcode}},
                device);
        });
        if (!state) {
            run.terminal.Show("\n");
            return std::unexpected(state.error().error);
        }
        const QrStatusData& data = state->Data;
        if (data.Status == kQrExpired) {
            run.terminal.Show("\n");
            return std::unexpected(
                Error("the QR code expired before it was confirmed; run again for a new one"));
        }
        // Only a done state with a token is a login: what the states mean is
        // told two ways by the service's clients.
        if (data.Status == kQrDone && !data.Token.empty()) {
            run.terminal.Show("\n");
            StoreSession(SpecOf(Service::Kugou), run.config, SessionCookies(run, data, device));
            return {};
        }
        if ((data.Status == kQrWaiting || data.Status == kQrScanned) && data.Status != shown) {
            run.terminal.Show(fmt::format("\rQR login: {}\x1b[K", QrStateText(data.Status)));
            shown = data.Status;
        }
    }
    run.terminal.Show("\n");
    return std::unexpected(
        Error("no confirmation of the QR code came in time; run again for a new one"));
}

}  // namespace tunegrab::provider::kugou
