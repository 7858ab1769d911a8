/*
 * Plays a NetEase server for the tests: it answers from scripted replies or a song catalogue and
 * keeps a record of the calls. The constructor makes the RSA key pair and two routes: /weapi/
 * calls go through Decrypt, plain /api/ calls go to PlainApi, which also checks the form of the QR
 * login. Handlers run on the server's threads, so the scripts, the catalogue, the record and the
 * last poll code are shared under mu_, while the key and the modulus stay as the constructor left
 * them.
 */
#include "support/fake_netease.h"

#include <openssl/bn.h>
#include <openssl/core_names.h>
#include <openssl/evp.h>

#include <algorithm>
#include <stdexcept>

namespace tunegrab::testing {
namespace {

const char* const kPresetKey = "0CoJUm6Qyw8W8jud";
const char* const kIv = "0102030405060708";

// EVP_DecodeBlock writes three bytes for each four characters and counts the zeros that stand for
// '=' too, so these are cut off here: "QQ==" decodes to 3 bytes, loses 2 and leaves "A". Invalid
// text throws.
std::string Unbase64(const std::string& text) {
    std::string out(text.size() / 4 * 3 + 3, '\0');
    const int size = EVP_DecodeBlock(reinterpret_cast<unsigned char*>(out.data()),
                                     reinterpret_cast<const unsigned char*>(text.data()),
                                     static_cast<int>(text.size()));
    if (size < 0) throw std::runtime_error("bad base64");
    std::size_t padding = 0;
    for (auto it = text.rbegin(); it != text.rend() && *it == '='; ++it) ++padding;
    out.resize(static_cast<std::size_t>(size) - padding);
    return out;
}

// AES-128-CBC with the standard padding, which is the one the program uses.
std::string Decrypt128(const std::string& ciphertext, const std::string& key) {
    EVP_CIPHER_CTX* context = EVP_CIPHER_CTX_new();
    // One spare block, since OpenSSL may write more than it was given in one update. The final
    // step writes behind those bytes and fails on wrong padding.
    std::string out(ciphertext.size() + 16, '\0');
    int written = 0, finished = 0;
    const bool ok =
        EVP_DecryptInit_ex(context, EVP_aes_128_cbc(), nullptr,
                           reinterpret_cast<const unsigned char*>(key.data()),
                           reinterpret_cast<const unsigned char*>(kIv)) == 1 &&
        EVP_DecryptUpdate(context, reinterpret_cast<unsigned char*>(out.data()), &written,
                          reinterpret_cast<const unsigned char*>(ciphertext.data()),
                          static_cast<int>(ciphertext.size())) == 1 &&
        EVP_DecryptFinal_ex(context, reinterpret_cast<unsigned char*>(out.data()) + written,
                            &finished) == 1;
    EVP_CIPHER_CTX_free(context);
    if (!ok) throw std::runtime_error("bad ciphertext");
    out.resize(static_cast<std::size_t>(written + finished));
    return out;
}

// The number starts out null, which makes OpenSSL allocate one; the caller owns it and frees it
// with BN_free.
BIGNUM* Parameter(EVP_PKEY* key, const char* name) {
    BIGNUM* value = nullptr;
    EVP_PKEY_get_bn_param(key, name, &value);
    return value;
}

}  // namespace

nlohmann::json NeteaseSong(std::int64_t id, const std::string& name,
                           const std::vector<std::string>& artists) {
    nlohmann::json ar = nlohmann::json::array();
    for (const auto& artist : artists) ar.push_back({{"id", 1}, {"name", artist}});
    return {{"id", id}, {"name", name},
            {"ar", ar}, {"al", {{"id", 3}, {"name", "Al"}, {"picUrl", "p"}}},
            {"no", 1},  {"publishTime", 0}};
}

FakeNetease::FakeNetease() : service_(FakeService::Scheme::kHttps) {
    // A 1024-bit key whose modulus has exactly 256 hexadecimal digits.
    EVP_PKEY* key = nullptr;
    // BN_bn2hex leaves out leading zero bytes, so a shorter modulus would show as fewer digits;
    // the loop then frees that key and makes another.
    do {
        if (key) EVP_PKEY_free(key);
        key = EVP_RSA_gen(1024);
        BIGNUM* n = Parameter(key, OSSL_PKEY_PARAM_RSA_N);
        char* hex = BN_bn2hex(n);
        modulus_ = hex;
        OPENSSL_free(hex);
        BN_free(n);
    } while (modulus_.size() != 256);
    std::ranges::transform(modulus_, modulus_.begin(), [](char c) {
        return c >= 'A' && c <= 'F' ? static_cast<char>(c - 'A' + 'a') : c;
    });
    key_ = key;

    service_.RouteLargePost("/weapi/.*", [this](const httplib::Request& q, httplib::Response& r) {
        NeteaseCall call{q.path, nullptr, "", q.get_header_value("Cookie"), ""};
        try {
            call.params_text = Decrypt(q.get_param_value("params"), q.get_param_value("encSecKey"));
            call.params = nlohmann::json::parse(call.params_text);
        } catch (const std::exception&) {
            r.status = 400;
            return;
        }
        // Calls that failed to decrypt or parse have left by now and are not recorded. The others
        // are recorded before an answer is looked for, so one that ends in 404 is in Calls() too.
        std::lock_guard lock(mu_);
        calls_.push_back(call);
        // A catalogue that is not empty takes this path over from the scripted answers. The
        // parameter c is JSON text inside the record, hence the second parse: with songs 5 and 7
        // held, [{"id":7},{"id":6}] answers song 7 alone, with no error for 6.
        if (q.path == "/weapi/v3/song/detail" && !songs_.empty()) {
            nlohmann::json songs = nlohmann::json::array();
            for (const auto& entry : nlohmann::json::parse(call.params["c"].get<std::string>())) {
                const auto found = songs_.find(entry["id"].get<std::int64_t>());
                if (found != songs_.end()) songs.push_back(found->second);
            }
            r.set_content(nlohmann::json{{"code", 200}, {"songs", songs}}.dump(),
                          "application/json");
            return;
        }
        FakeAnswer answer("");
        if (!Next(q.path, answer)) {
            r.status = 404;
            return;
        }
        for (const auto& cookie : answer.set_cookies) r.headers.emplace("Set-Cookie", cookie);
        r.set_content(answer.body, "application/json");
    });
    // The plain API: the QR login as the web player does it since 2026,
    // and the calls of current clients.
    service_.RouteLargePost(
        "/api/.*", [this](const httplib::Request& q, httplib::Response& r) { PlainApi(q, r); });
}

// The caller holds mu_. The answer is copied out because its entry may be erased right after; the
// last entry stays, so the script A, B answers A, B, B. An unknown path or an empty list gives
// nullptr.
const FakeAnswer* FakeNetease::Next(const std::string& path, FakeAnswer& taken) {
    const auto found = answers_.find(path);
    if (found == answers_.end() || found->second.empty()) return nullptr;
    taken = found->second.front();
    if (found->second.size() > 1) found->second.erase(found->second.begin());
    return &taken;
}

void FakeNetease::PlainApi(const httplib::Request& q, httplib::Response& r) {
    NeteaseCall call{q.path, nlohmann::json::object(), q.body, q.get_header_value("Cookie"),
                     q.get_header_value("x-login-chain-id")};
    for (const auto& [name, value] : q.params) call.params[name] = value;
    std::lock_guard lock(mu_);
    calls_.push_back(call);
    const bool poll = q.path == "/api/login/qrcode/client/login";
    const bool qr = q.path.starts_with("/api/login/qrcode/");
    // The key is asked with type 1; a poll names its key, its chain (as the
    // code shows it) and the login method, and carries a device token field.
    // "v1_<device>_web_login_<epoch ms>"
    const auto chain_form = [](const std::string& chain) {
        // Searched from the end, so the device part may hold the marker as well. In
        // "v1_ab_web_login_17" the 11 characters start at 5 and leave "17"; a start at 3 or less
        // means an empty or missing device part.
        const std::size_t login = chain.rfind("_web_login_");
        if (!chain.starts_with("v1_") || login == std::string::npos || login <= 3) return false;
        const std::string ms = chain.substr(login + 11);
        return !ms.empty() && std::ranges::all_of(ms, [](char c) { return c >= '0' && c <= '9'; });
    };
    const bool well_formed =
        !qr ||
        (q.get_param_value("type") == "1" &&
         (!poll || (!q.get_param_value("key").empty() && q.has_param("ydDeviceToken") &&
                    q.get_param_value("noCheckToken") == "true" &&
                    q.get_header_value("X-loginMethod") == "QrCode" && chain_form(call.chain_id))));
    if (!well_formed) {
        r.status = 400;
        return;
    }
    FakeAnswer answer("");
    // This refusal uses up no scripted answer and becomes the last poll code itself, so it does
    // not repeat at once: with 802, 803 scripted and an empty token, the polls get 802, 8821, 803.
    if (poll && check_devices_ && last_poll_code_ == 802 &&
        q.get_param_value("ydDeviceToken").empty()) {
        answer = FakeAnswer(R"({"code":8821,"message":"请切换其他登录方式或升级新版本再试"})");
    } else if (!Next(q.path, answer)) {
        r.status = 404;
        return;
    }
    if (poll) {
        // Parsed without exceptions: a scripted body that is not JSON, or has no numeric code,
        // counts as 0.
        const auto code = nlohmann::json::parse(answer.body, nullptr, false);
        last_poll_code_ = code.is_object() && code.contains("code") && code["code"].is_number()
                              ? code["code"].get<std::int64_t>()
                              : 0;
    }
    for (const auto& cookie : answer.set_cookies) r.headers.emplace("Set-Cookie", cookie);
    r.set_content(answer.body, "application/json");
}

// service_ is declared first and so is destroyed last, after the lock and the lists its handlers
// use; stopping it here ends the handlers beforehand. Its own destructor can then stop it again
// without harm.
FakeNetease::~FakeNetease() {
    service_.Stop();  // its handlers use the key
    EVP_PKEY_free(static_cast<EVP_PKEY*>(key_));
}

std::map<std::string, std::string> FakeNetease::Environment() const {
    return {{"TUNEGRAB_NETEASE_WEB_HOST", Host()},
            {"TUNEGRAB_NETEASE_RSA_MODULUS", modulus_},
            {"SSL_CERT_FILE", FakeService::CertificateFile()}};
}

// Undoes the layers from the outside in: RSA gives the call's own AES key, that key opens params,
// and the result is base64 text again, which the preset key opens. Bad base64 or padding in either
// layer throws.
std::string FakeNetease::Decrypt(const std::string& params, const std::string& enc_sec_key) const {
    auto* key = static_cast<EVP_PKEY*>(key_);
    BIGNUM* n = Parameter(key, OSSL_PKEY_PARAM_RSA_N);
    BIGNUM* d = Parameter(key, OSSL_PKEY_PARAM_RSA_D);
    BIGNUM* c = nullptr;
    BN_hex2bn(&c, enc_sec_key.c_str());
    BIGNUM* m = BN_new();
    BN_CTX* context = BN_CTX_new();
    // Plain modular exponentiation, with no RSA padding to strip: the resulting number is the
    // reversed key itself.
    BN_mod_exp(m, c, d, n, context);
    // The key was reversed before the RSA step: read it back little-endian.
    std::string secret(16, '\0');
    BN_bn2binpad(m, reinterpret_cast<unsigned char*>(secret.data()), 16);
    std::reverse(secret.begin(), secret.end());
    // Freed before the AES steps, which may throw.
    BN_CTX_free(context);
    BN_free(m);
    BN_free(c);
    BN_free(d);
    BN_free(n);
    const std::string first = Decrypt128(Unbase64(params), secret);
    return Decrypt128(Unbase64(first), kPresetKey);
}

void FakeNetease::SetAnswer(const std::string& path, const std::string& body,
                            std::vector<std::string> set_cookies) {
    std::lock_guard lock(mu_);
    answers_[path] = {FakeAnswer(body, std::move(set_cookies))};
}

void FakeNetease::SetAnswers(const std::string& path, std::vector<FakeAnswer> answers) {
    std::lock_guard lock(mu_);
    answers_[path] = std::move(answers);
}

void FakeNetease::SetSongs(const std::map<std::int64_t, nlohmann::json>& songs) {
    std::lock_guard lock(mu_);
    // An empty map hands the song detail path back to the scripted answers.
    songs_ = songs;
}

std::vector<NeteaseCall> FakeNetease::Calls() const {
    std::lock_guard lock(mu_);
    return calls_;
}

std::vector<NeteaseCall> FakeNetease::CallsTo(const std::string& path) const {
    std::vector<NeteaseCall> matching;
    for (auto& call : Calls()) {
        if (call.path == path) matching.push_back(std::move(call));
    }
    return matching;
}

}  // namespace tunegrab::testing
