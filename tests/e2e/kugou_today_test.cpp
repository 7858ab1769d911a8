// Kugou as users share it today: playlists by share code (decoded, then
// read in signed pages), short links, share chains, zlist pages and Kugou
// codes, song shares with the hash in the query, sold songs and the better
// files of -quality. The share calls have no real capture: their answers
// are built from the fields the protocol notes list and public clients
// read (chains, zlists and codes: the list, its name and count, the ids a
// code stands for). The info and address answers are the real ones of
// samples/kugou.
#include <fmt/format.h>
#include <gmock/gmock.h>
#include <gtest/gtest.h>
#include <taglib/id3v2tag.h>
#include <taglib/mpegfile.h>

#include <algorithm>
#include <filesystem>
#include <mutex>
#include <nlohmann/json.hpp>

#include "support/audio.h"
#include "support/digest.h"
#include "support/fake_service.h"
#include "support/paths.h"
#include "support/program_test.h"

namespace tunegrab {
namespace {

using nlohmann::json;
using ::testing::HasSubstr;
using ::testing::Not;
namespace fs = std::filesystem;

// The signature as the protocol notes spell it, over the request as sent:
// the query's pairs but the signature sorted and joined, the body, the salt
// around it all.
bool SignedWith(const httplib::Request& request, const std::string& salt) {
    const std::string& target = request.target;
    const std::string query = target.substr(target.find('?') + 1);
    std::vector<std::string> pairs;
    std::string signature;
    for (std::size_t start = 0; start <= query.size();) {
        const std::size_t end = std::min(query.find('&', start), query.size());
        const std::string pair = query.substr(start, end - start);
        if (pair.starts_with("signature=")) {
            signature = pair.substr(10);
        } else {
            pairs.push_back(pair);
        }
        start = end + 1;
    }
    std::ranges::sort(pairs);
    std::string text = salt;
    for (const std::string& pair : pairs) text += pair;
    return signature == testing::Md5(text + request.body + salt);
}

const std::string kAndroidSalt = "OIlwieks28dk2k092lksi2UIkp";
// A collection id as an answer might hold it, with what would add a
// parameter to the signed query and cut its signature off.
const char* const kHostileCollection = "collection_3_1_2_0&appid=9&x=#cut";
const std::string kWebSalt = "NVPh5oo715z5DIWAeQlhMDsWXXQV4hwt";

std::string Sample(const std::string& name) {
    return testing::ReadText(testing::SamplesDir() / "kugou" / name);
}

class KugouTodayTest : public testing::ProgramTest {
protected:
    void SetUp() override {
        environment_ = {{"TUNEGRAB_KUGOU_MOBILE_API_HOST", kugou_.Host()},
                        {"TUNEGRAB_KUGOU_CATALOGUE_API_HOST", kugou_.Host()},
                        {"TUNEGRAB_KUGOU_SONG_ADDRESS_HOST", kugou_.Host()},
                        {"TUNEGRAB_KUGOU_SPECIAL_HOST", kugou_.Host()},
                        {"TUNEGRAB_KUGOU_SHARE_HOST", share_.Host()},
                        {"TUNEGRAB_KUGOU_SHORT_HOST", short_.Host()},
                        {"TUNEGRAB_KUGOU_ZLIST_HOST", share_.Host()},
                        {"TUNEGRAB_KUGOU_SHARE_PAGE_HOST", kugou_.Host()},
                        {"TUNEGRAB_KUGOU_CODE_LIST_HOST", kugou_.Host()},
                        {"SSL_CERT_FILE", testing::FakeService::CertificateFile()}};
        share_.Route("POST", "/v1/songlist/batch_decode",
                     [](const httplib::Request& q, httplib::Response& r) {
                         const json body = json::parse(q.body);
                         const bool hostile = body["data"][0]["id"] == "gcid_h0stile";
                         if (!SignedWith(q, kAndroidSalt) ||
                             (body["data"][0]["id"] != "gcid_3zUc5Ef" && !hostile) ||
                             q.get_header_value("Referer") != "https://m.kugou.com/") {
                             return r.set_content(R"({"error_code":20010})", "application/json");
                         }
                         r.set_content(
                             json{{"status", 1},
                                  {"error_code", 0},
                                  {"data",
                                   {{"list",
                                     {{{"global_collection_id",
                                        hostile ? kHostileCollection : "collection_3_1_2_0"}}}}}}}
                                 .dump(),
                             "application/json");
                     });
        kugou_.Route("GET", "/api/v5/special/info_v2",
                     [](const httplib::Request& q, httplib::Response& r) {
                         const std::string id = q.get_param_value("global_specialid");
                         if (!SignedWith(q, kWebSalt) || q.get_param_value("appid") != "1058" ||
                             (id != "collection_3_1_2_0" && id != kHostileCollection)) {
                             return r.set_content(R"({"error_code":20010})", "application/json");
                         }
                         r.set_content(R"({"status":1,"error_code":0,"data":)"
                                       R"({"specialname":"Shared Mix","songcount":600}})",
                                       "application/json");
                     });
        // 600 songs, 300 a page.
        kugou_.Route(
            "GET", "/api/v5/special/song_v2", [](const httplib::Request& q, httplib::Response& r) {
                if (!SignedWith(q, kWebSalt)) {
                    return r.set_content(R"({"error_code":20010})", "application/json");
                }
                const int page = std::stoi(q.get_param_value("page"));
                const int size = std::stoi(q.get_param_value("pagesize"));
                json info = json::array();
                for (int i = (page - 1) * size + 1; i <= std::min(page * size, 600); ++i) {
                    info.push_back({{"hash", "S" + std::to_string(i)},
                                    {"filename", "Singer - Shared " + std::to_string(i)}});
                }
                r.set_content(
                    json{{"status", 1}, {"error_code", 0}, {"data", {{"info", info}}}}.dump(),
                    "application/json");
            });
        // Short links: a playlist's redirects to its share page, a song's
        // page names its hash.
        short_.Route("GET", "/3zUc5Ef", [](const httplib::Request&, httplib::Response& r) {
            r.status = 302;
            r.set_header("Location", "https://m.kugou.com/songlist/gcid_3zUc5Ef/?src_cid=3");
        });
        short_.Route("GET", "/song.html", [](const httplib::Request& q, httplib::Response& r) {
            if (q.get_param_value("id") != "7Kq") return void(r.status = 404);
            r.set_content(
                R"(<script>var dataFromSmarty = [{"hash":"3C14558194418A6D9C96B5CC30BB1C9D",)"
                R"("timelength":"164048"}]</script>)",
                "text/html");
        });
        short_.Route("GET", "/elsewhere", [](const httplib::Request&, httplib::Response& r) {
            r.status = 302;
            r.set_header("Location", "https://www.kugou.com/about.html");
        });
        kugou_.Route("GET", "/app/i/getSongInfo.php",
                     [this](const httplib::Request&, httplib::Response& r) {
                         std::lock_guard lock(mu_);
                         r.set_content(song_info_, "text/html; charset=utf-8");
                     });
        // The older song info call is gone.
        kugou_.Route("GET", "/api/v1/song/get_song_info",
                     [](const httplib::Request&, httplib::Response& r) { r.status = 404; });
        // Addresses: "SOLD…" hashes get the real must-buy answer, "EMPTY…"
        // none; the real sample's lossless hash a FLAC file.
        kugou_.Route("GET", "/i/v2/", [](const httplib::Request& q, httplib::Response& r) {
            const std::string hash = q.get_param_value("hash");
            if (hash.starts_with("SOLD")) {
                return r.set_content(Sample("address_status2_must_buy_2024.json"),
                                     "application/json");
            }
            json answer = {{"status", 1}, {"bitRate", 128}, {"extName", "mp3"}};
            if (hash.starts_with("EMPTY")) {
                answer["url"] = json::array();
            } else if (hash == "66196DE95A87AE7F40185DB134FE43D9") {
                answer["extName"] = "flac";
                answer["url"] = {"http://" + q.get_header_value("Host") + "/media/" + hash};
            } else {
                answer["url"] = {"http://" + q.get_header_value("Host") + "/media/" + hash};
            }
            r.set_content(answer.dump(), "application/json");
        });
        kugou_.Route("GET", R"(/media/(\w+))", [](const httplib::Request& q, httplib::Response& r) {
            // The real info answer's song lasts 164 seconds, in both its files.
            const std::string hash = q.matches[1];
            const bool lossless = hash == "66196DE95A87AE7F40185DB134FE43D9";
            const bool real = lossless || hash == "3C14558194418A6D9C96B5CC30BB1C9D";
            r.set_content(
                testing::AudioOf("audio of " + hash, lossless ? "flac" : "mp3", real ? 164 : 2),
                "audio/mpeg");
        });
    }

    void SongInfo(std::string answer) {
        std::lock_guard lock(mu_);
        song_info_ = std::move(answer);
    }

    void TearDown() override {
        kugou_.Stop();
        share_.Stop();
        short_.Stop();
    }

    testing::FakeService kugou_;
    testing::FakeService share_{testing::FakeService::Scheme::kHttps};
    testing::FakeService short_{testing::FakeService::Scheme::kHttps};
    std::mutex mu_;
    std::string song_info_ = Sample("getSongInfo_playInfo_free.json");
};

// A shared playlist's page and its short link both give all 600 songs, read
// 300 a page with signed requests.
TEST_F(KugouTodayTest, ASharedPlaylistAndItsShortLinkGiveEverySong) {
    for (const std::string& address :
         std::vector<std::string>{"https://m.kugou.com/songlist/gcid_3zUc5Ef/?src_cid=3&uid=1",
                                  "https://" + short_.Host() + "/3zUc5Ef"}) {
        const auto result = Run({"-n", "16", address});
        EXPECT_EQ(result.exit_status, 0) << address << result.standard_error;
        EXPECT_EQ(result.standard_output, testing::DownloadReport(600, 600, 0, 0))
            << address << result.standard_error;
        EXPECT_EQ(Saved("Shared Mix/Singer - Shared 600.mp3"), "audio of S600");
        fs::remove_all(workspace_ / "downloads");
    }
    const auto pages = kugou_.RequestsTo("/api/v5/special/song_v2");
    ASSERT_EQ(pages.size(), 4u);
    EXPECT_EQ(pages[1].target.find("page=2&pagesize=300") != std::string::npos, true);
    EXPECT_EQ(share_.RequestsTo("/v1/songlist/batch_decode").size(), 2u);
}

// The id an answer gives goes into the signed query as one escaped value.
TEST_F(KugouTodayTest, ACollectionIdFromAnAnswerStaysOneValue) {
    const auto result = Run({"-n", "16", "https://m.kugou.com/songlist/gcid_h0stile/"});
    EXPECT_EQ(result.standard_output, testing::DownloadReport(600, 600, 0, 0))
        << result.standard_error;
    const auto info = kugou_.RequestsTo("/api/v5/special/info_v2");
    ASSERT_EQ(info.size(), 1u);
    EXPECT_NE(info[0].target.find("global_specialid=collection_3_1_2_0%26appid%3D9%26x%3D%23cut&"),
              std::string::npos)
        << info[0].target;
}

// A song's short link and a song share with the hash in its query lead to
// the song; a short link that leads elsewhere says where.
TEST_F(KugouTodayTest, SongSharesLeadToTheSong) {
    for (const std::string& address : std::vector<std::string>{
             "https://" + short_.Host() + "/song.html?id=7Kq",
             "https://m.kugou.com/weixin/?action=single&hash=3C14558194418A6D9C96B5CC30BB1C9D&"
             "album_id=92815756",
             "https://activity.kugou.com/share/v-1/"
             "index.html?hash=3C14558194418A6D9C96B5CC30BB1C9D&"
             "album_audio_id=1"}) {
        const auto result = Run({"-f", address});
        EXPECT_EQ(result.standard_output, testing::DownloadReport(1, 1, 0, 0))
            << address << result.standard_error;
        EXPECT_EQ(Saved("花京院ぺろ、重音テト - ラナンキュラス (feat. 重音テト).mp3"),
                  "audio of 3C14558194418A6D9C96B5CC30BB1C9D");
    }
    // One request each: the short host's answers are not followed.
    EXPECT_EQ(short_.Requests().size(), 1u);

    const auto elsewhere = Run({"https://" + short_.Host() + "/elsewhere"});
    EXPECT_EQ(elsewhere.exit_status, 1);
    EXPECT_THAT(elsewhere.standard_error,
                HasSubstr("the short link leads to https://www.kugou.com/about.html, which is no "
                          "Kugou song or playlist"));
}

// -login kugou: the web player's QR code on the terminal, its signed calls,
// the polls until the scan is confirmed, and the session stored as the web
// player's cookies, which the next run's calls carry. Never a token shown.
TEST_F(KugouTodayTest, TheQrLoginStoresTheWebPlayersSession) {
    if (!testing::PseudoTerminalAvailable()) {
        GTEST_SKIP() << "no pseudo-terminal can be opened here (is /dev/pts mounted?)";
    }
    // No capture of these answers: built from the notes' field names.
    testing::FakeService login(testing::FakeService::Scheme::kHttps);
    std::vector<json> polls;
    std::mutex mu;
    login.Route("GET", "/v2/qrcode", [](const httplib::Request& q, httplib::Response& r) {
        const bool asked = SignedWith(q, kWebSalt) && q.get_param_value("appid") == "1014" &&
                           q.get_param_value("qrcode_txt").starts_with("https://h5.kugou.com/");
        r.set_content(asked ? R"({"status":1,"error_code":0,"data":{"qrcode":"K3y"}})"
                            : R"({"status":0,"error_code":20010})",
                      "application/json");
    });
    login.Route(
        "GET", "/v2/get_userinfo_qrcode", [&](const httplib::Request& q, httplib::Response& r) {
            std::lock_guard lock(mu);
            if (!SignedWith(q, kWebSalt) || q.get_param_value("qrcode") != "K3y" || polls.empty()) {
                return r.set_content(R"({"status":0,"error_code":20010})", "application/json");
            }
            const json next = polls.front();
            if (polls.size() > 1) polls.erase(polls.begin());
            r.set_content(json{{"status", 1}, {"error_code", 0}, {"data", next}}.dump(),
                          "application/json");
        });
    environment_["TUNEGRAB_KUGOU_LOGIN_HOST"] = login.Host();
    environment_["TUNEGRAB_KUGOU_WEB_HOST"] = kugou_.Host();
    environment_["TUNEGRAB_QR_POLL_MS"] = "20";
    const auto terminal_run = [&](std::vector<std::string> arguments) {
        testing::ProgramRun run;
        run.arguments = std::move(arguments);
        run.working_directory = workspace_.path();
        run.environment = environment_;
        run.time_limit = std::chrono::seconds(20);
        return testing::RunInTerminal(testing::ProgramPath(), run, {});
    };

    const auto state = [](int status) { return json{{"status", status}}; };
    json done = state(4);
    done["token"] = "T0k3n";
    done["userid"] = 42;
    polls = {state(1), state(2), done};
    const auto logged_in = terminal_run({"-login", "kugou"});
    EXPECT_EQ(logged_in.exit_status, 0) << logged_in.standard_output;
    EXPECT_THAT(logged_in.standard_output, HasSubstr("\u2588\u2588\u2588"));  // the code
    EXPECT_THAT(logged_in.standard_output,
                HasSubstr("https://h5.kugou.com/apps/loginQRCode/html/index.html?qrcode=K3y"));
    EXPECT_THAT(logged_in.standard_output, HasSubstr("QR login: scanned: confirm the login"));
    EXPECT_THAT(logged_in.standard_output, HasSubstr("[INFO] Login successful"));
    EXPECT_THAT(logged_in.standard_output, Not(HasSubstr("T0k3n")));
    const json stored = json::parse(testing::ReadText(workspace_ / "tunegrab.json"));
    ASSERT_EQ(stored["sessions"].size(), 1u) << stored.dump();
    EXPECT_EQ(stored["sessions"][0]["service"], "kugou");
    const json& cookies = stored["sessions"][0]["cookies"];
    ASSERT_EQ(cookies.size(), 3u) << stored.dump();
    EXPECT_EQ(cookies[0]["Name"], "KuGoo");
    EXPECT_EQ(cookies[0]["Value"], "KugooID=42&t=T0k3n&a_id=1014");
    EXPECT_EQ(cookies[1]["Name"], "kg_mid");
    const std::string mid = cookies[1]["Value"];
    EXPECT_GE(mid.size(), 30u);
    EXPECT_TRUE(std::ranges::all_of(mid, [](char c) { return c >= '0' && c <= '9'; })) << mid;
    // The polls went with the same device as the code.
    for (const auto& asked : login.Requests()) {
        EXPECT_NE(asked.target.find("mid=" + mid), std::string::npos) << asked.target;
    }

    // The next run carries the session and its device values.
    const auto downloaded =
        Run({"https://" + kugou_.Host() +
             "/weixin/?action=single&hash=3C14558194418A6D9C96B5CC30BB1C9D&album_id=92815756"});
    EXPECT_EQ(downloaded.standard_output, testing::DownloadReport(1, 1, 0, 0))
        << downloaded.standard_error;
    const auto sent = kugou_.Requests();
    ASSERT_FALSE(sent.empty());
    EXPECT_THAT(sent.back().Header("Cookie"), HasSubstr("KuGoo=KugooID=42&t=T0k3n"));
    EXPECT_THAT(sent.back().Header("Cookie"), HasSubstr("kg_mid=" + mid));
    EXPECT_THAT(downloaded.standard_error, Not(HasSubstr("T0k3n")));

    // A code that expires, and a run without a terminal, store nothing.
    fs::remove(workspace_ / "tunegrab.json");
    polls = {state(1), state(0)};
    const auto expired = terminal_run({"-login", "kugou"});
    EXPECT_EQ(expired.exit_status, 1);
    EXPECT_THAT(expired.standard_output,
                HasSubstr("[FATAL] Login failed: the QR code expired before it was confirmed"));
    const auto no_terminal = Run({"-login", "kugou"});
    EXPECT_EQ(no_terminal.exit_status, 1);
    EXPECT_THAT(no_terminal.standard_error,
                HasSubstr("[FATAL] Login failed: there is no terminal to show a QR code on; log in "
                          "to kugou.com with a browser and import its session: -cookies FILE"));
    EXPECT_FALSE(fs::exists(workspace_ / "tunegrab.json"));
    login.Stop();
}

// A sold song is no failure: it is left with the reason, in the log too.
TEST_F(KugouTodayTest, SoldSongsAreIgnoredWithTheReason) {
    json sold = json::parse(Sample("getSongInfo_playInfo_free.json"));
    sold["url"] = "";  // a paid song's info answer, as the protocol notes describe it
    sold["fileSize"] = 0;
    sold["hash"] = "SOLDINFO";
    SongInfo(sold.dump());
    const auto song = Run({"https://www.kugou.com/song/#hash=SOLDINFO"});
    EXPECT_EQ(song.exit_status, 0) << song.standard_error;
    EXPECT_EQ(song.standard_output, testing::DownloadReport(1, 0, 0, 1) + testing::kSeeTheLog);
    EXPECT_THAT(
        song.standard_error,
        HasSubstr("cause: Kugou sells this song; it cannot be downloaded without buying it"));
    EXPECT_TRUE(kugou_.RequestsTo("/i/v2/").empty());
    EXPECT_THAT(testing::ReadText(workspace_ / "tunegrab.log"),
                HasSubstr("Kugou sells this song; it cannot be downloaded without buying it"));

    testing::AnswerJson(kugou_, "/api/v3/album/info",
                        {{"status", 1}, {"data", {{"albumname", "Album"}}}});
    testing::AnswerJson(kugou_, "/api/v3/album/song",
                        {{"status", 1},
                         {"data",
                          {{"info",
                            {{{"filename", "A - Sold"}, {"extname", "mp3"}, {"hash", "SOLD1"}},
                             {{"filename", "A - Empty"}, {"extname", "mp3"}, {"hash", "EMPTY1"}},
                             {{"filename", "A - Free"}, {"extname", "mp3"}, {"hash", "F1"}}}}}}});
    const auto album = Run({"https://www.kugou.com/yy/album/single/1.html"});
    EXPECT_EQ(album.standard_output, testing::DownloadReport(3, 1, 0, 2) + testing::kSeeTheLog)
        << album.standard_error;
    const std::string log = testing::ReadText(workspace_ / "tunegrab.log");
    for (const std::string name : {"A - Sold.mp3", "A - Empty.mp3"}) {
        EXPECT_THAT(log, HasSubstr(name));
    }
    EXPECT_THAT(album.standard_error, Not(HasSubstr("Get song download url failed")));
}

// An album of 20 ends up tagged, each file with the album's cover, fetched
// once; the names give title and artist.
TEST_F(KugouTodayTest, AnAlbumBecomesTaggedFilesWithOneCover) {
    kugou_.Route("GET", "/stdmusic/480/cover.jpg",
                 [](const httplib::Request&, httplib::Response& r) {
                     r.set_content(std::string("\xFF\xD8\xFF\xE0 the cover", 14), "image/jpeg");
                 });
    testing::AnswerJson(
        kugou_, "/api/v3/album/info",
        {{"status", 1},
         {"data",
          {{"albumname", "Twenty"}, {"imgurl", kugou_.Url("/stdmusic/{size}/cover.jpg")}}}});
    json songs = json::array();
    for (int i = 1; i <= 20; ++i) {
        songs.push_back({{"filename", "One、Two - Song " + std::to_string(i)},
                         {"extname", "mp3"},
                         {"hash", "T" + std::to_string(i)}});
    }
    testing::AnswerJson(kugou_, "/api/v3/album/song", {{"status", 1}, {"data", {{"info", songs}}}});
    const auto result = Run({"-n", "8", "https://www.kugou.com/yy/album/single/20.html"});
    EXPECT_EQ(result.standard_output, testing::DownloadReport(20, 20, 0, 0))
        << result.standard_error;
    EXPECT_EQ(kugou_.RequestsTo("/stdmusic/480/cover.jpg").size(), 1u);
    for (int i = 1; i <= 20; ++i) {
        const fs::path path =
            workspace_ / "downloads/Twenty" / ("One、Two - Song " + std::to_string(i) + ".mp3");
        TagLib::MPEG::File file(path.c_str());
        ASSERT_NE(file.ID3v2Tag(), nullptr) << path;
        EXPECT_EQ(file.ID3v2Tag()->title().to8Bit(true), "Song " + std::to_string(i));
        EXPECT_EQ(file.ID3v2Tag()->album().to8Bit(true), "Twenty");
        EXPECT_EQ(file.ID3v2Tag()->frameListMap()["APIC"].size(), 1u) << path;
    }
}

// -quality asks for the better file the info answer names, and takes the
// standard one where the better one is not to be had.
TEST_F(KugouTodayTest, QualityAsksForTheBetterFilesHashes) {
    const auto lossless =
        Run({"-quality", "lossless",
             "https://www.kugou.com/song/#hash=3C14558194418A6D9C96B5CC30BB1C9D"});
    EXPECT_EQ(lossless.standard_output, testing::DownloadReport(1, 1, 0, 0))
        << lossless.standard_error;
    EXPECT_EQ(Saved("花京院ぺろ、重音テト - ラナンキュラス (feat. 重音テト).flac"),
              "audio of 66196DE95A87AE7F40185DB134FE43D9");

    testing::AnswerJson(kugou_, "/api/v3/album/info",
                        {{"status", 1}, {"data", {{"albumname", "Album"}}}});
    testing::AnswerJson(kugou_, "/api/v3/album/song",
                        {{"status", 1},
                         {"data",
                          {{"info",
                            {{{"filename", "A - High"},
                              {"extname", "mp3"},
                              {"hash", "P1"},
                              {"320hash", "HQ1"},
                              {"sqhash", "SOLDSQ1"}}}}}}});
    const auto exhigh =
        Run({"-quality", "lossless", "https://www.kugou.com/yy/album/single/2.html"});
    EXPECT_EQ(exhigh.standard_output, testing::DownloadReport(1, 1, 0, 0)) << exhigh.standard_error;
    EXPECT_EQ(Saved("Album/A - High.mp3"), "audio of HQ1");
}

// A share chain gives its list where schain/transfer has one (a song it
// names by hash alone takes its name from the song's info), the
// collection it stands for, or else the songs of its web page.
TEST_F(KugouTodayTest, ShareChainsLeadToTheirSongs) {
    kugou_.Route("GET", "/schain/transfer", [](const httplib::Request& q, httplib::Response& r) {
        const std::string chain = q.get_param_value("chain");
        json data = {{"list", json::array()}, {"info", {{"name", "Chain Mix"}}}};
        if (chain == "Listed") {
            data["list"] = {{{"hash", "C1"}, {"filename", "Chain - One"}},
                            {{"hash", "3C14558194418A6D9C96B5CC30BB1C9D"}}};
        } else if (chain == "Collected") {
            data = {{"global_collection_id", "collection_3_1_2_0"}};
        }
        r.set_content(json{{"errcode", 0}, {"data", data}}.dump(), "application/json");
    });
    kugou_.Route("GET", "/share/Paged.html", [](const httplib::Request&, httplib::Response& r) {
        r.set_content(R"(<script>var dataFromSmarty = [{"hash":"P1","filename":"Page - [One]"},)"
                      R"({"hash":"P2","filename":"Page - Two"}], more = [1];</script>)",
                      "text/html");
    });
    short_.Route("GET", "/chainlink", [](const httplib::Request&, httplib::Response& r) {
        r.status = 302;
        r.set_header("Location", "https://m.kugou.com/share/?chain=Listed&id=Listed");
    });

    const auto listed = Run({"-n", "16", "https://" + short_.Host() + "/chainlink"});
    EXPECT_EQ(listed.standard_output, testing::DownloadReport(2, 2, 0, 0)) << listed.standard_error;
    EXPECT_EQ(Saved("Chain Mix/Chain - One.mp3"), "audio of C1");
    EXPECT_EQ(Saved("Chain Mix/花京院ぺろ、重音テト - ラナンキュラス (feat. 重音テト).mp3"),
              "audio of 3C14558194418A6D9C96B5CC30BB1C9D");
    EXPECT_EQ(kugou_.RequestsTo("/app/i/getSongInfo.php").size(), 1u);

    const auto paged = Run({"-n", "16", "https://m.kugou.com/share/Paged.html"});
    EXPECT_EQ(paged.standard_output, testing::DownloadReport(2, 2, 0, 0)) << paged.standard_error;
    EXPECT_EQ(Saved("Chain Mix/Page - [One].mp3"), "audio of P1");

    const auto collected = Run({"-n", "16", "https://m.kugou.com/share/?chain=Collected"});
    EXPECT_EQ(collected.standard_output, testing::DownloadReport(600, 600, 0, 0))
        << collected.standard_error;
    EXPECT_EQ(kugou_.RequestsTo("/share/Collected.html").size(), 0u);
}

// A zlist page's list is read 90 songs a page until its count, with the
// page's own query but its size and number.
TEST_F(KugouTodayTest, AZlistIsReadNinetyAPage) {
    share_.Route("GET", "/zlist/list", [](const httplib::Request& q, httplib::Response& r) {
        if (q.get_param_value("listid") != "7") return void(r.status = 404);
        const int page = std::stoi(q.get_param_value("page"));
        const int size = std::stoi(q.get_param_value("pagesize"));
        json songs = json::array();
        for (int i = (page - 1) * size + 1; i <= std::min(page * size, 200); ++i) {
            songs.push_back(
                {{"hash", "Z" + std::to_string(i)}, {"filename", "Z - Song " + std::to_string(i)}});
        }
        r.set_content(json{{"errcode", 0},
                           {"info", {{{"name", "Z List"}, {"count", 200}}}},
                           {"list", {{"info", songs}}}}
                          .dump(),
                      "application/json");
    });
    short_.Route("GET", "/zlistlink", [](const httplib::Request&, httplib::Response& r) {
        r.status = 302;
        r.set_header("Location",
                     "https://m.kugou.com/zlist.html?listid=7&uid=9&pagesize=30&page=1&"
                     "cover=http://x/y.jpg&a=b#frag");
    });
    const auto result = Run({"-n", "16", "https://" + short_.Host() + "/zlistlink"});
    EXPECT_EQ(result.standard_output, testing::DownloadReport(200, 200, 0, 0))
        << result.standard_error;
    EXPECT_EQ(Saved("Z List/Z - Song 200.mp3"), "audio of Z200");
    const auto pages = share_.RequestsTo("/zlist/list");
    ASSERT_EQ(pages.size(), 3u);
    EXPECT_EQ(pages[2].target, "/zlist/list?listid=7&uid=9&a=b&pagesize=90&page=3");
}

// A Kugou code stands for a playlist by its id or for a user's list, which
// its owner's list gives; a code that names neither says so.
TEST_F(KugouTodayTest, AKugouCodeLeadsToItsList) {
    share_.Route("POST", "/command/", [](const httplib::Request& q, httplib::Response& r) {
        const json call = json::parse(q.body);
        json info = {{"type", 3}};
        if (call["data"] == "223344") {
            info = {{"type", 2}, {"id", 546}, {"name", "Special"}};
        } else if (call["data"] == "334455") {
            info = {{"type", 4}, {"id", 99}, {"userid", 77}, {"count", 2}, {"name", "User List"}};
        }
        if (call["appid"] != 1001 || call["key"] != "36164c4015e704673c588ee202b9ecb8" ||
            q.get_header_value("KG-RC") != "1") {
            info = json::object();
        }
        r.set_content(json{{"status", 1}, {"error_code", 0}, {"data", {{"info", info}}}}.dump(),
                      "application/json");
    });
    kugou_.Route("POST", "/apps/kucodeAndShare/app/",
                 [](const httplib::Request& q, httplib::Response& r) {
                     const json call = json::parse(q.body);
                     if (call["data"]["userid"] != 77 || call["data"]["id"] != 99) {
                         return void(r.status = 404);
                     }
                     r.set_content(R"({"status":1,"error_code":0,"data":[)"
                                   R"({"hash":"U1","filename":"User - One"},)"
                                   R"({"hash":"U2","filename":"User - Two"}]})",
                                   "application/json");
                 });
    testing::AnswerJson(kugou_, "/api/v3/special/info",
                        {{"status", 1}, {"data", {{"specialname", "Special"}}}});
    testing::AnswerJson(
        kugou_, "/api/v3/special/song",
        {{"status", 1}, {"data", {{"info", {{{"filename", "S - One"}, {"hash", "S1"}}}}}}});

    const auto special = Run({"kugou:223344"});
    EXPECT_EQ(special.standard_output, testing::DownloadReport(1, 1, 0, 0))
        << special.standard_error;
    EXPECT_EQ(Saved("Special/S - One.mp3"), "audio of S1");
    ASSERT_EQ(kugou_.RequestsTo("/api/v3/special/info").size(), 1u);
    EXPECT_NE(kugou_.RequestsTo("/api/v3/special/info")[0].target.find("specialid=546"),
              std::string::npos);

    const auto user = Run({"-n", "16", " kugou:334455 "});
    EXPECT_EQ(user.standard_output, testing::DownloadReport(2, 2, 0, 0)) << user.standard_error;
    EXPECT_EQ(Saved("User List/User - Two.mp3"), "audio of U2");

    const auto nothing = Run({"kugou:999"});
    EXPECT_EQ(nothing.exit_status, 1);
    EXPECT_THAT(nothing.standard_error,
                HasSubstr("the Kugou code 999 names no list tunegrab can read (type 3)"));
}

}  // namespace
}  // namespace tunegrab
