// A loopback fake of the NetEase web API over HTTPS. It holds its own RSA
// key pair, so with TUNEGRAB_NETEASE_RSA_MODULUS set to its modulus it can
// recover each call's key from encSecKey and read the parameter record that
// the program sent.
#pragma once

#include <map>
#include <mutex>
#include <nlohmann/json.hpp>
#include <string>
#include <vector>

#include "support/fake_service.h"

namespace tunegrab::testing {

// One answer of the fake: its body and the Set-Cookie headers it carries.
struct FakeAnswer {
    FakeAnswer(std::string body, std::vector<std::string> set_cookies = {})
        : body(std::move(body)), set_cookies(std::move(set_cookies)) {}
    std::string body;
    std::vector<std::string> set_cookies;
};

struct NeteaseCall {
    std::string path;
    nlohmann::json params;    // the decrypted parameter record, or the plain API's form
    std::string params_text;  // ... as the program wrote it
    std::string cookies;      // the Cookie header it came with
    std::string chain_id;     // the QR poll's x-login-chain-id header
};

class FakeNetease {
public:
    FakeNetease();
    ~FakeNetease();

    std::string Host() const { return service_.Host(); }
    std::string Url(std::string_view path) const { return service_.Url(path); }
    // 256 hexadecimal digits of the fake's public key.
    const std::string& Modulus() const { return modulus_; }
    // The environment that points the program at the fake and trusts it.
    std::map<std::string, std::string> Environment() const;

    // Answers the path with the body (and these Set-Cookie headers). A path
    // without an answer gets 404.
    void SetAnswer(const std::string& path, const std::string& body,
                   std::vector<std::string> set_cookies = {});
    // Answers the path's calls in turn with these, the last one from then on.
    void SetAnswers(const std::string& path, std::vector<FakeAnswer> answers);
    // Answers song detail calls from this catalogue: each requested id that
    // it holds, in the order asked for.
    void SetSongs(const std::map<std::int64_t, nlohmann::json>& songs);

    // Whether a QR poll without a device token gets 8821 right after its
    // 802, as the service answers a client outside a browser (the
    // default); off, it answers as scripted, as for a browser's token.
    void CheckDevices(bool check) {
        std::lock_guard lock(mu_);
        check_devices_ = check;
    }

    std::vector<NeteaseCall> Calls() const;
    std::vector<NeteaseCall> CallsTo(const std::string& path) const;

    // Reads a form body as the program sends it; public for the tests of the
    // encryption itself.
    std::string Decrypt(const std::string& params, const std::string& enc_sec_key) const;

private:
    FakeService service_;
    void* key_ = nullptr;  // EVP_PKEY*
    std::string modulus_;
    mutable std::mutex mu_;
    std::map<std::string, std::vector<FakeAnswer>> answers_;  // the next one first
    std::map<std::int64_t, nlohmann::json> songs_;
    std::vector<NeteaseCall> calls_;
    bool check_devices_ = true;
    std::int64_t last_poll_code_ = 0;

    // The next scripted answer of the path, or nullptr for none (404).
    const FakeAnswer* Next(const std::string& path, FakeAnswer& taken);
    void PlainApi(const httplib::Request& q, httplib::Response& r);
};

// A song record as the song detail answer holds it.
nlohmann::json NeteaseSong(std::int64_t id, const std::string& name,
                           const std::vector<std::string>& artists);

}  // namespace tunegrab::testing
