// Any answers from a service, through a whole page request: the catalogue
// requests, the checks between them and the track preparation with its
// address requests. Whatever the service sends, the request ends with
// tracks or an error.
//
// The first byte picks the service and the kind of page; the rest holds the
// answers, separated by \x01 bytes. Each distinct request path gets the
// next answer, in the order the paths are first asked for, so that the
// answers do not depend on how concurrent address requests interleave.
#include <cstdlib>
#include <map>
#include <mutex>
#include <string>
#include <vector>

#include "conf/config.h"
#include "conf/settings.h"
#include "fuzz/fuzz_input.h"
#include "provider/client.h"
#include "provider/context.h"
#include "provider/spec.h"
#include "support/fake_service.h"

using namespace tunegrab;

namespace {

class Answers {
public:
    void Set(std::string_view text) {
        std::lock_guard lock(mu_);
        pieces_.clear();
        by_path_.clear();
        for (;;) {
            const auto end = text.find('\x01');
            pieces_.emplace_back(text.substr(0, end));
            if (end == std::string_view::npos) break;
            text.remove_prefix(end + 1);
        }
    }

    std::string For(const std::string& path) {
        std::lock_guard lock(mu_);
        const auto [at, added] = by_path_.emplace(path, by_path_.size());
        return pieces_[at->second % pieces_.size()];
    }

private:
    std::mutex mu_;
    std::vector<std::string> pieces_;
    std::map<std::string, std::size_t> by_path_;
};

Answers& TheAnswers() {
    static Answers* answers = new Answers;
    return *answers;
}

// Page requests never log in.
class NoAnswers final : public provider::Terminal {
public:
    std::string ReadLine(std::string_view) override { return {}; }
    std::string ReadSecret(std::string_view) override { return {}; }
    bool Interactive() const override { return false; }
    void Show(std::string_view) override {}
    void ShowQrCode(std::string_view) override {}
};

// One plain and one TLS fake that answer every request from TheAnswers.
struct Fakes {
    testing::FakeService http{testing::FakeService::Scheme::kHttp};
    testing::FakeService https{testing::FakeService::Scheme::kHttps};

    Fakes() {
        for (testing::FakeService* fake : {&http, &https}) {
            const auto answer = [](const httplib::Request& request, httplib::Response& response) {
                response.set_content(TheAnswers().For(request.path), "application/json");
            };
            fake->Route("GET", ".*", answer);
            fake->RouteLargePost(".*", answer);
        }
    }
};

Fakes* TheFakes = nullptr;

// One run for all inputs, as a process has one: its client keeps its
// connections to the fakes.
struct Run {
    conf::Settings settings;
    provider::ServiceSettings services;
    conf::Config config;
    provider::SharedClient client{settings, services, config};
    NoAnswers terminal;
    fetch::NoProgress progress;
    fetch::Covers covers;
    provider::Context context{settings, services, config, client,
                              terminal, progress, covers, nullptr};
};

Run* TheRun = nullptr;

// The five services' page addresses: song, artist, album, playlist, in
// the order of AllServices.
const char* const kPages[5][4] = {
    {"/#/song?id=1", "/#/artist?id=2", "/#/album?id=3", "/#/playlist?id=4"},
    {"/n/yqq/song/S1.html", "/n/yqq/singer/A1.html", "/n/yqq/album/B1.html",
     "/n/yqq/playlist/4.html"},
    {"/v3/music/song/1", "/v3/music/artist/2", "/v3/music/album/3", "/v3/music/playlist/4"},
    {"/song/#hash=H1", "/singer/2.html", "/yy/album/single/3.html", "/yy/special/single/4.html"},
    {"/play_detail/1", "/singer_detail/2", "/album_detail/3", "/playlist_detail/4"},
};

}  // namespace

extern "C" int LLVMFuzzerInitialize(int*, char***) {
    fuzz::QuietLogs();
    TheFakes = new Fakes;  // serves until the process ends
    // Before the client is made: it reads the trust store then.
    ::setenv("SSL_CERT_FILE", testing::FakeService::CertificateFile().c_str(), 1);
    TheRun = new Run;
    const std::string plain = TheFakes->http.Host();
    const std::string tls = TheFakes->https.Host();
    provider::ServiceSettings& settings = TheRun->services;
    for (std::string* host :
         {&settings.qq.web_host, &settings.qq.media_host, &settings.qq.mobile_media_host,
          &settings.migu.web_host, &settings.kugou.web_host, &settings.kugou.mobile_api_host,
          &settings.kugou.catalogue_api_host, &settings.kugou.song_address_host,
          &settings.kugou.special_host, &settings.kuwo.web_host, &settings.kuwo.mobile_host,
          &settings.kuwo.wapi_host}) {
        *host = plain;
    }
    for (std::string* host :
         {&settings.netease.web_host, &settings.qq.api_host, &settings.qq.unified_api_host,
          &settings.qq.stream_host, &settings.qq.image_host, &settings.kugou.share_host,
          &settings.kugou.short_host, &settings.migu.app_api_host, &settings.migu.resource_host,
          &settings.migu.musicapp_host, &settings.migu.short_host}) {
        *host = tls;
    }
    return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    if (size == 0) return 0;
    const provider::ServiceSpec& service = *provider::AllServices()[data[0] % 5];
    const char* page = kPages[data[0] % 5][data[0] / 5 % 4];
    TheAnswers().Set(fuzz::Text(data + 1, size - 1));
    TheFakes->http.ForgetRequests();
    TheFakes->https.ForgetRequests();

    auto recognised = service.recognise(std::string("http://") + TheFakes->http.Host() + page);
    FUZZ_CHECK(recognised.has_value());
    (void)service.resolve(TheRun->context, *recognised);
    return 0;
}
