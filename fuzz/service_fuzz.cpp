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

#include "fuzz/fuzz_input.h"
#include "handler/parse.h"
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

// The five services' page addresses: song, artist, album, playlist.
using Parser = handler::MusicRequestResult (*)(std::string_view);
struct Service {
    Parser parse;
    const char* pages[4];
};
const Service kServices[] = {
    {handler::parseNetEase,
     {"/#/song?id=1", "/#/artist?id=2", "/#/album?id=3", "/#/playlist?id=4"}},
    {handler::parseQQ,
     {"/n/yqq/song/S1.html", "/n/yqq/singer/A1.html", "/n/yqq/album/B1.html",
      "/n/yqq/playlist/4.html"}},
    {handler::parseMigu,
     {"/v3/music/song/1", "/v3/music/artist/2", "/v3/music/album/3", "/v3/music/playlist/4"}},
    {handler::parseKugou,
     {"/song/#hash=H1", "/singer/2.html", "/yy/album/single/3.html", "/yy/special/single/4.html"}},
    {handler::parseKuwo,
     {"/play_detail/1", "/singer_detail/2", "/album_detail/3", "/playlist_detail/4"}},
};

}  // namespace

extern "C" int LLVMFuzzerInitialize(int*, char***) {
    fuzz::QuietLogs();
    TheFakes = new Fakes;  // serves until the process ends
    const std::string plain = TheFakes->http.Host();
    const std::string tls = TheFakes->https.Host();
    // Before the first request reads the settings.
    for (const char* name :
         {"TUNEGRAB_QQ_WEB_HOST", "TUNEGRAB_QQ_MEDIA_HOST", "TUNEGRAB_QQ_MOBILE_MEDIA_HOST",
          "TUNEGRAB_MIGU_WEB_HOST", "TUNEGRAB_KUGOU_WEB_HOST", "TUNEGRAB_KUGOU_MOBILE_API_HOST",
          "TUNEGRAB_KUGOU_CATALOGUE_API_HOST", "TUNEGRAB_KUGOU_SONG_ADDRESS_HOST",
          "TUNEGRAB_KUWO_WEB_HOST"}) {
        ::setenv(name, plain.c_str(), 1);
    }
    for (const char* name : {"TUNEGRAB_NETEASE_WEB_HOST", "TUNEGRAB_QQ_API_HOST",
                             "TUNEGRAB_QQ_UNIFIED_API_HOST", "TUNEGRAB_MIGU_APP_API_HOST"}) {
        ::setenv(name, tls.c_str(), 1);
    }
    ::setenv("SSL_CERT_FILE", testing::FakeService::CertificateFile().c_str(), 1);
    return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    if (size == 0) return 0;
    const Service& service = kServices[data[0] % 5];
    const char* page = service.pages[data[0] / 5 % 4];
    TheAnswers().Set(fuzz::Text(data + 1, size - 1));
    TheFakes->http.ForgetRequests();
    TheFakes->https.ForgetRequests();

    auto request = service.parse(std::string("http://") + TheFakes->http.Host() + page);
    FUZZ_CHECK(request.has_value());
    if (!(*request)->Do()) return 0;
    (void)(*request)->Prepare();
    return 0;
}
