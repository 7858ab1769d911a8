// QQ Music as it answers today: the older catalogue calls gone, today's
// unified-API modules and playlist call, key answers with media hosts and
// purl (shaped after the real answers of samples/qq), and the signed
// endpoint. The catalogue modules have no real capture: their answers are
// built from the fields the protocol notes list.
#include <gmock/gmock.h>
#include <gtest/gtest.h>
#include <taglib/mp4file.h>
#include <taglib/mp4tag.h>

#include <algorithm>
#include <filesystem>
#include <fstream>
#include <mutex>
#include <nlohmann/json.hpp>

#include "provider/qq/sign.h"
#include "support/audio.h"
#include "support/fake_service.h"
#include "support/paths.h"
#include "support/program_test.h"

namespace tunegrab {
namespace {

using nlohmann::json;
using ::testing::HasSubstr;
using ::testing::Not;
namespace fs = std::filesystem;

json Sample(const std::string& name) {
    std::ifstream file(testing::SamplesDir().string() + "/qq/" + name);
    return json::parse(file);
}

// A song record of today's calls.
json Track(const std::string& mid, const std::string& title) {
    return {{"id", 1},
            {"mid", mid},
            {"name", title},
            {"title", title},
            {"singer", {{{"id", 7}, {"mid", "sm"}, {"name", "Singer"}}}},
            {"album", {{"id", 9}, {"mid", "am"}, {"name", "Album"}}},
            {"file", {{"media_mid", "media" + mid}}},
            {"interval", 2}};  // as long as the fakes' audio
}

json Tracks(int count, const std::string& prefix) {
    json tracks = json::array();
    for (int i = 1; i <= count; ++i) {
        tracks.push_back(Track(prefix + std::to_string(i), "Track " + std::to_string(i)));
    }
    return tracks;
}

class QQTodayTest : public testing::ProgramTest {
protected:
    void SetUp() override {
        environment_ = {{"TUNEGRAB_QQ_API_HOST", api_.Host()},
                        {"TUNEGRAB_QQ_UNIFIED_API_HOST", unified_.Host()},
                        {"TUNEGRAB_QQ_MEDIA_HOST", built_.Host()},
                        {"TUNEGRAB_QQ_MOBILE_MEDIA_HOST", "mobile.media"},
                        {"TUNEGRAB_QQ_STREAM_HOST", stream_.Host()},
                        {"TUNEGRAB_QQ_IMAGE_HOST", images_.Host()},
                        {"SSL_CERT_FILE", testing::FakeService::CertificateFile()}};
        // The older calls are gone: an HTML page where JSON was.
        api_.Route("GET", "/v8/.*", [](const httplib::Request&, httplib::Response& r) {
            r.status = 404;
            r.set_content("<html>404</html>", "text/html");
        });
        api_.Route("GET", "/qzone/fcg-bin/fcg_ucc_getcdinfo_byids_cp.fcg",
                   [this](const httplib::Request& q, httplib::Response& r) {
                       if (q.get_header_value("Referer") != "https://" + WebHost() + "/") {
                           return r.set_content(Sample("cdinfo_no_referer_2026.json").dump(),
                                                "application/json");
                       }
                       std::lock_guard lock(mu_);
                       // A hidden homepage's list: subcode 4000 without
                       // "cdlist" (no capture: built from the notes).
                       if (q.get_param_value("disstid").starts_with("hidden")) {
                           return r.set_content(R"({"code":0,"subcode":4000,"msg":"no right"})",
                                                "application/json");
                       }
                       r.set_content(playlists_.contains(q.get_param_value("disstid"))
                                         ? playlists_[q.get_param_value("disstid")].dump()
                                         : Sample("cdinfo_missing_playlist_2026.json").dump(),
                                     "application/json");
                   });
        // Today's modules, and the key call's document POSTed as it is.
        unified_.Route(
            "POST", "/cgi-bin/musicu.fcg", [this](const httplib::Request& q, httplib::Response& r) {
                const json document = json::parse(q.body);
                r.set_content(document.contains("req0") ? KeyAnswer(q, document, "req0").dump()
                                                        : Module(document).dump(),
                              "application/json");
            });
        unified_.Route(
            "GET", "/cgi-bin/musicu.fcg", [this](const httplib::Request& q, httplib::Response& r) {
                r.set_content(KeyAnswer(q, json::parse(q.get_param_value("data")), "req0").dump(),
                              "application/json");
            });
        // The signed endpoint answers only to the sign of the exact body.
        unified_.Route(
            "POST", "/cgi-bin/musics.fcg", [this](const httplib::Request& q, httplib::Response& r) {
                if (q.get_param_value("sign") != provider::qq::ZzcSign(q.body)) {
                    return r.set_content(R"({"code":0,"req_0":{"code":2000}})", "application/json");
                }
                r.set_content(KeyAnswer(q, json::parse(q.body), "req_0").dump(),
                              "application/json");
            });
        for (testing::FakeService* media : {&media_, &stream_}) {
            media->Route("GET", R"(/(\w+)\.(m4a|mp3|flac))",
                         [this](const httplib::Request& q, httplib::Response& r) {
                             if (q.get_header_value("Referer") != "http://" + WebHost()) {
                                 return void(r.status = 403);
                             }
                             r.set_content(testing::AudioOf("audio " + std::string(q.matches[1]) +
                                                                " " + q.get_param_value("vkey"),
                                                            std::string(q.matches[2])),
                                           "audio/mpeg");
                         });
        }
        images_.Route("GET", R"(/music/photo_new/T002R500x500M000(\w+)\.jpg)",
                      [](const httplib::Request&, httplib::Response& r) {
                          r.set_content(std::string("\xFF\xD8\xFF\xE0 album cover", 16),
                                        "image/jpeg");
                      });
        built_.Route("GET", ".*",
                     [](const httplib::Request&, httplib::Response& r) { r.status = 404; });
    }

    // The handlers use the fixture's state: they end before it does.
    void TearDown() override {
        for (testing::FakeService* fake :
             {&api_, &unified_, &media_, &stream_, &built_, &images_}) {
            fake->Stop();
        }
    }

    // A key call's answer under its key: the unsigned call may ask for a
    // signature; risk control turns any away.
    json KeyAnswer(const httplib::Request& q, const json& document, const std::string& key) {
        if (key == "req0" && asks_for_signature_) return {{"code", 0}, {key, {{"code", 2000}}}};
        if (risk_control_) return {{"code", 0}, {key, {{"code", 2001}}}};
        if (module_code_ != 0) return {{"code", 0}, {key, {{"code", module_code_.load()}}}};
        if (module_elsewhere_) return {{"code", 0}, {key + "_other", {{"code", 404}}}};
        if (login_expired_ != 0 && LoggedIn(q, document)) {
            return {{"code", 0}, {key, {{"code", login_expired_.load()}}}};
        }
        return {
            {"code", 0},
            {key, {{"code", 0}, {"data", Keys(document[key]["param"], LoggedIn(q, document))}}}};
    }

    // Whether the call carries the imported login, in its cookies and in
    // its "comm", as the web player sends it.
    bool LoggedIn(const httplib::Request& q, const json& document) {
        const std::string cookies = q.get_header_value("Cookie");
        const json comm = document.value("comm", json::object());
        return cookies.find("uin=" + kUin) != std::string::npos &&
               cookies.find("qqmusic_key=" + kKey) != std::string::npos &&
               comm.value("uin", "") == kUin && comm.value("authst", "") == kKey &&
               document[document.contains("req0") ? "req0" : "req_0"]["param"].value("uin", "") ==
                   kUin;
    }

    // The key answer for the asked mids, after the real 2024 answer: its
    // entry as the template, its media hosts replaced by the fake's (or none
    // where `no_sip_`), its test-file key left in. "vip…" mids get the entry
    // of a song without permission, "missing…" mids the real 101404 entry;
    // at a level, only mids that begin with the level's word have its file.
    json Keys(const json& param, bool logged_in) {
        json data = Sample("musicu_batch_album_vkey_2024.json")["req_4"]["data"];
        const json entry = data["midurlinfo"][0];
        const json missing =
            Sample("vkey_101404_no_such_file_2026.json")["req_0"]["data"]["midurlinfo"][0];
        // A "ws" host first, as real answers have them: it serves nothing.
        data["sip"] = no_sip_ ? json::array() : json{"http://ws.invalid/", media_.Url("/")};
        data["midurlinfo"] = json::array();
        std::lock_guard lock(mu_);
        for (std::size_t i = 0; i < param["songmid"].size(); ++i) {
            const std::string mid = param["songmid"][i];
            const std::string file = param.contains("filename")
                                         ? param["filename"][i].get<std::string>()
                                         : "C400" + mid + ".m4a";
            asked_files_.push_back(file);
            json item = mid.starts_with("missing") ? missing : entry;
            item["songmid"] = mid;
            item["filename"] = file;
            const bool level = file.starts_with("F000") || file.starts_with("M800");
            const bool has_file = !level || (file.starts_with("F000") && mid.starts_with("flac")) ||
                                  (file.starts_with("M800") && mid.starts_with("hq"));
            // Where the service gives files to logged-in users only, the
            // real entry of a song without permission for the others.
            const bool refused = logins_only_ && !logged_in;
            if (mid.starts_with("vip") || mid.starts_with("missing") || !has_file || refused) {
                item["purl"] = "";
                item["vkey"] = "";
                if (mid.starts_with("vip") || refused) item["result"] = 104003;
            } else if (mid.starts_with("trial")) {
                item["purl"] = "RS02" + mid + ".mp3?guid=1&vkey=K" + mid + "&uin=0&fromtag=120032";
                item["vkey"] = "K" + mid;
            } else {
                item["purl"] = file + "?guid=1&vkey=K" + mid + "&uin=0&fromtag=120032";
                item["vkey"] = "K" + mid;
            }
            data["midurlinfo"].push_back(item);
        }
        ++key_batches_;
        return data;
    }

    // Today's catalogue modules.
    json Module(const json& document) {
        const json& part = document["req_0"];
        const std::string method = part["method"];
        const json& param = part["param"];
        std::lock_guard lock(mu_);
        modules_.push_back(method);
        json data;
        if (method == "CgiGetTrackInfo") {
            data = {{"tracks", {Track(param["mids"][0], "Today")}}};
        } else if (method == "GetSingerSongList") {
            json list = json::array();
            for (const json& track : Tracks(3, "s")) list.push_back({{"songInfo", track}});
            data = {{"songList", list}, {"totalNum", 3}};
        } else if (method == "GetSingerDetail") {
            data = {{"singer_list", {{{"basic_info", {{"name", "The Singer"}}}}}}};
        } else if (method == "GetPlayLyricInfo") {
            // The real lyric answer, for every song; or an encrypted one, as
            // current clients ask for (no capture: its lyric no base64 text).
            json answer = Sample("musicu_batch_album_vkey_2024.json")["req_1"];
            if (encrypted_lyrics_) answer["data"]["lyric"] = "8F2A0C11E94B7D";
            return {{"code", 0}, {"req_0", answer}};
        } else if (method == "GetAlbumDetail") {
            // The real album answer.
            return {{"code", 0}, {"req_0", Sample("musicu_batch_album_vkey_2024.json")["req_3"]}};
        } else if (method == "CgiGetDiss" && param["disstid"] == "hidden") {
            // The hidden list's 150 songs, at most 100 a page (no capture:
            // built from the notes' field names).
            const int begin = param["song_begin"];
            const int count = param["song_num"];
            json list = json::array();
            for (int i = begin; i < std::min(begin + count, 150); ++i) {
                list.push_back(
                    Track("h" + std::to_string(i + 1), "Hidden " + std::to_string(i + 1)));
            }
            data = {{"dirinfo", {{"title", "Hidden Mix"}, {"songnum", 150}}}, {"songlist", list}};
        } else if (method == "uniform_get_Dissinfo" && param["disstid"] == "hidden2") {
            // The older module's form: the count as total_song_num (no
            // capture: built from the notes' field names).
            const int begin = param["song_begin"];
            json list = json::array();
            for (int i = begin; i < std::min(begin + int(param["song_num"]), 30); ++i) {
                list.push_back(
                    Track("u" + std::to_string(i + 1), "Uniform " + std::to_string(i + 1)));
            }
            data = {{"dirinfo", {{"title", "Uniform Mix"}}},
                    {"songlist", list},
                    {"total_song_num", 30}};
        } else if (method == "GetCdnDispatch" && !dispatched_.empty()) {
            // No capture: built from the notes (its "sip" like the key answer's).
            data = {{"sip", dispatched_}, {"expire", 80400}};
        } else if (method == "GetLoginUserInfo") {
            // No capture: built from the notes (1000, 104400, 104401: expired).
            const bool logged_in =
                document.value("comm", json::object()).value("authst", "") == kKey;
            const int code = !logged_in ? 1000 : login_expired_.load();
            return {{"code", 0}, {"req_0", {{"code", code}, {"data", json::object()}}}};
        } else if (method == "GetAlbumSongList") {
            // 120 songs, of which the service gives at most 50 a page.
            const int begin = param["begin"];
            json list = json::array();
            for (int i = begin; i < std::min(begin + 50, 120); ++i) {
                list.push_back({{"songInfo", Track("a" + std::to_string(i + 1),
                                                   "Song " + std::to_string(i + 1))}});
            }
            data = {{"songList", list}, {"totalNum", 120}};
        } else {
            return {{"code", 0}, {"req_0", {{"code", 500001}}}};
        }
        return {{"code", 0}, {"req_0", {{"code", 0}, {"data", data}}}};
    }

    void Playlist(const std::string& id, const json& songs) {
        std::lock_guard lock(mu_);
        playlists_[id] = {
            {"code", 0},
            {"subcode", 0},
            {"cdnum", 1},
            {"cdlist", {{{"disstid", id}, {"dissname", "Mix"}, {"songlist", songs}}}}};
    }
    // What the handlers read of the test's settings, under the lock: the
    // test sets them between runs.
    std::string WebHost() {
        std::lock_guard lock(mu_);
        return web_host_;
    }
    void SetWebHost(std::string host) {
        std::lock_guard lock(mu_);
        web_host_ = std::move(host);
    }
    void SetDispatched(json hosts) {
        std::lock_guard lock(mu_);
        dispatched_ = std::move(hosts);
    }
    std::vector<std::string> Modules() {
        std::lock_guard lock(mu_);
        return modules_;
    }
    std::vector<std::string> AskedFiles() {
        std::lock_guard lock(mu_);
        return asked_files_;
    }

    testing::FakeService api_{testing::FakeService::Scheme::kHttps};
    testing::FakeService unified_{testing::FakeService::Scheme::kHttps};
    testing::FakeService media_;
    testing::FakeService stream_{testing::FakeService::Scheme::kHttps};
    testing::FakeService built_;  // the host of the addresses built from keys
    testing::FakeService images_{testing::FakeService::Scheme::kHttps};
    std::mutex mu_;
    std::map<std::string, json> playlists_;
    std::vector<std::string> modules_;
    std::vector<std::string> asked_files_;
    std::atomic<int> key_batches_ = 0;
    std::atomic<bool> asks_for_signature_ = false;
    std::atomic<bool> no_sip_ = false;
    std::atomic<bool> risk_control_ = false;
    std::atomic<int> module_code_ = 0;            // every key call's module answers it
    std::atomic<bool> module_elsewhere_ = false;  // under a key the call did not ask by
    std::atomic<bool> logins_only_ = false;
    json dispatched_ = json::array();     // the CDN dispatch's hosts; none: it refuses
    std::atomic<int> login_expired_ = 0;  // the code a call with the login gets
    std::atomic<bool> encrypted_lyrics_ = false;
    std::string web_host_ = "y.qq.com";  // as the program is told it
    // The login a browser holds, as its cookies.txt export writes it.
    static inline const std::string kUin = "1152921504";
    static inline const std::string kKey = "Q_H_L_5abcdef";
};

// Each page kind of today's site, through today's calls, to files named for
// what they hold (the purl's files are .m4a), fetched with the web
// player's Referer.
TEST_F(QQTodayTest, TodaysPagesDownloadThroughTodaysCalls) {
    Playlist("8001", Tracks(2, "p"));
    struct Case {
        std::string address;
        int tracks;
        std::string saved;
        std::string content;
    };
    for (const Case& c : std::vector<Case>{
             {"https://y.qq.com/n/ryqq/songDetail/one", 1, "Singer - Today.m4a",
              "audio C400one Kone"},
             {"https://y.qq.com/n/ryqq/singer/sm", 3, "The Singer/Singer - Track 3.m4a",
              "audio C400s3 Ks3"},
             {"https://y.qq.com/n/ryqq/albumDetail/002VeS6r4L5fLZ", 120,
              "安和桥北/Singer - Song 120.m4a", "audio C400a120 Ka120"},
             {"https://y.qq.com/n/ryqq/playlist/8001", 2, "Mix/Singer - Track 2.m4a",
              "audio C400p2 Kp2"},
             {"https://i.y.qq.com/v8/playsong.html?songmid=two", 1, "Singer - Today.m4a",
              "audio C400two Ktwo"},
         }) {
        const auto result = Run({"-n", "16", "-f", c.address});
        EXPECT_EQ(result.exit_status, 0) << c.address << result.standard_error;
        EXPECT_EQ(result.standard_output, testing::DownloadReport(c.tracks, c.tracks, 0, 0))
            << c.address << result.standard_error;
        EXPECT_EQ(Saved(c.saved), c.content) << c.address;
    }
    // The real lyric answer, beside the song and in it.
    EXPECT_THAT(testing::ReadText(workspace_ / "downloads/Singer - Today.lrc"),
                ::testing::StartsWith("[ti:"));
    // Each track tagged, with its album's cover.
    {
        TagLib::MP4::File file((workspace_ / "downloads/安和桥北/Singer - Song 120.m4a").c_str());
        ASSERT_TRUE(file.isValid());
        EXPECT_EQ(file.tag()->item("\251nam").toStringList().front().to8Bit(true), "Song 120");
        EXPECT_EQ(file.tag()->item("\251alb").toStringList().front().to8Bit(true), "Album");
        EXPECT_EQ(file.tag()->item("covr").toCoverArtList().size(), 1u);
        EXPECT_FALSE(file.tag()->item("\251lyr").toStringList().isEmpty());
    }
    // One cover per album and run, however many of its tracks.
    EXPECT_EQ(images_.RequestsTo("/music/photo_new/T002R500x500M000am.jpg").size(), 5u);
    // No address is built from the test file's key.
    for (const auto& request : media_.Requests()) {
        EXPECT_EQ(request.target.find("C400003mAan70zUy5O"), std::string::npos);
    }
}

// The address built from a key is tried first; once its host says the file
// is not there, later tracks start with their purl.
TEST_F(QQTodayTest, ABuiltAddressThatIsGoneIsSkippedForLaterTracks) {
    Playlist("9", Tracks(4, "p"));
    const auto result = Run({"-v", "-n", "1", "https://y.qq.com/n/ryqq/playlist/9"});
    EXPECT_EQ(result.standard_output, testing::DownloadReport(4, 4, 0, 0)) << result.standard_error;
    EXPECT_EQ(built_.Requests().size(), 1u);
    EXPECT_EQ(built_.Requests()[0].target,
              "/mobile.media/M500p1.mp3?guid=7332953645&vkey=Kp1&uin=0&fromtag=8");
    EXPECT_THAT(result.standard_error, HasSubstr("address 1 of 2 failed, trying the next"));
    EXPECT_EQ(Saved("Mix/Singer - Track 4.m4a"), "audio C400p4 Kp4");
}

// Without media hosts in the answer, the CDN dispatch's stand in (asked
// once a preparation), and where it has none, the stream host setting.
TEST_F(QQTodayTest, AnAnswerWithoutMediaHostsUsesTheDispatchOrTheStreamHost) {
    no_sip_ = true;
    const auto result = Run({"https://y.qq.com/n/ryqq/songDetail/x"});
    EXPECT_EQ(result.standard_output, testing::DownloadReport(1, 1, 0, 0)) << result.standard_error;
    EXPECT_EQ(stream_.Requests().size(), 1u);
    EXPECT_TRUE(media_.Requests().empty());

    SetDispatched(json{"http://ws.invalid/", media_.Url("/")});
    Playlist("3", Tracks(3, "d"));
    const auto dispatched = Run({"https://y.qq.com/n/ryqq/playlist/3"});
    EXPECT_EQ(dispatched.standard_output, testing::DownloadReport(3, 3, 0, 0))
        << dispatched.standard_error;
    EXPECT_EQ(stream_.Requests().size(), 1u);
    EXPECT_EQ(std::ranges::count(Modules(), std::string("GetCdnDispatch")), 2);  // once a run
}

// Where the unsigned key call asks for a signature, the signed one is used,
// and the unsigned one is not asked again in the run.
TEST_F(QQTodayTest, KeysComeFromTheSignedEndpointWhereTheUnsignedAsksForASignature) {
    asks_for_signature_ = true;
    Playlist("5", Tracks(12, "p"));
    const auto result = Run({"https://y.qq.com/n/ryqq/playlist/5"});
    EXPECT_EQ(result.standard_output, testing::DownloadReport(12, 12, 0, 0))
        << result.standard_error;
    const auto unsigned_calls = unified_.RequestsTo("/cgi-bin/musicu.fcg");
    EXPECT_EQ(
        std::ranges::count(unsigned_calls, std::string("GET"), &testing::RecordedRequest::method),
        1);
    EXPECT_EQ(unified_.RequestsTo("/cgi-bin/musics.fcg").size(), 2u);
    // With no media mid known to the older records, the signed call's file
    // name holds the song mid twice.
    EXPECT_THAT(AskedFiles(), ::testing::Contains("M500p1p1.mp3"));
}

// Songs without a key of their own are left out with the reason; a missing
// playlist and a refused module say so.
TEST_F(QQTodayTest, SongsAndListsThatCannotBeHadSayWhy) {
    json songs = Tracks(1, "p");
    songs.push_back(Track("vip1", "Paid"));
    songs.push_back(Track("missing1", "Lost"));
    Playlist("6", songs);
    const auto result = Run({"https://y.qq.com/n/ryqq/playlist/6"});
    EXPECT_EQ(result.standard_output, testing::DownloadReport(1, 1, 0, 0));
    EXPECT_THAT(result.standard_error,
                HasSubstr("[ERROR] get vkey failed: Singer - Paid.mp3 [vip1]\n"));
    EXPECT_THAT(result.standard_error,
                HasSubstr("[ERROR] cause: 104003: QQ Music gives this file only to logged-in "
                          "users: import your browser's cookies with -cookies FILE\n"));
    EXPECT_THAT(result.standard_error, HasSubstr("[ERROR] cause: 101404: no such file\n"));

    const auto missing = Run({"https://y.qq.com/n/ryqq/playlist/404"});
    EXPECT_EQ(missing.exit_status, 1);
    EXPECT_THAT(missing.standard_error,
                HasSubstr("[FATAL] PlaylistRequest: GetCDInfo api status error: -1"));

    risk_control_ = true;
    const auto refused = Run({"https://y.qq.com/n/ryqq/songDetail/x"});
    EXPECT_EQ(refused.exit_status, 1);
    EXPECT_THAT(refused.standard_error, HasSubstr("2001: QQ Music's risk control"));

    // A module's code other than 0 refuses its route; where every route
    // is refused, the song page fails with the first route's own error.
    risk_control_ = false;
    module_code_ = 404;
    const auto no_module = Run({"https://y.qq.com/n/ryqq/songDetail/x"});
    EXPECT_EQ(no_module.exit_status, 1) << no_module.standard_error;
    EXPECT_THAT(no_module.standard_error,
                HasSubstr("[FATAL] SongURLRequest: GetSongURL api status error: 404"));
    module_code_ = 0;
    module_elsewhere_ = true;
    const auto elsewhere = Run({"https://y.qq.com/n/ryqq/songDetail/x"});
    EXPECT_EQ(elsewhere.exit_status, 1) << elsewhere.standard_error;
    EXPECT_THAT(elsewhere.standard_error,
                HasSubstr("[FATAL] SongURLRequest: GetSongURL api status error: the answer "
                          "holds no answer of its module"));
}

// -quality asks for the level's files, level by level down, and for the
// standard ones where none is had; each file is named for its kind.
TEST_F(QQTodayTest, QualityLevelsFallBackOneStepAtATime) {
    Playlist("7", json{Track("flac1", "Lossless"), Track("hq1", "High"), Track("p1", "Plain")});
    const auto result = Run({"-quality", "lossless", "https://y.qq.com/n/ryqq/playlist/7"});
    EXPECT_EQ(result.standard_output, testing::DownloadReport(3, 3, 0, 0)) << result.standard_error;
    EXPECT_EQ(Saved("Mix/Singer - Lossless.flac"), "audio F000mediaflac1 Kflac1");
    EXPECT_EQ(Saved("Mix/Singer - High.mp3"), "audio M800mediahq1 Khq1");
    EXPECT_EQ(Saved("Mix/Singer - Plain.m4a"), "audio C400p1 Kp1");
    EXPECT_EQ(AskedFiles(), (std::vector<std::string>{"F000mediaflac1.flac", "F000mediahq1.flac",
                                                      "F000mediap1.flac", "M800mediahq1.mp3",
                                                      "M800mediap1.mp3", "C400p1.m4a"}));
}

// A playlist of more than a thousand songs is one call; its keys go ten
// songs a request.
TEST_F(QQTodayTest, ALongPlaylistIsOneCall) {
    json songs = Tracks(1, "p");
    for (int i = 1; i <= 1'200; ++i) songs.push_back(Track("vip" + std::to_string(i), "Paid"));
    Playlist("1297", songs);
    const auto result = Run({"https://y.qq.com/n/ryqq/playlist/1297"});
    EXPECT_EQ(result.standard_output, testing::DownloadReport(1, 1, 0, 0));
    EXPECT_EQ(api_.RequestsTo("/qzone/fcg-bin/fcg_ucc_getcdinfo_byids_cp.fcg").size(), 1u);
    EXPECT_EQ(key_batches_.load(), 121);
}

// Where QQ Music gives files to logged-in users only: without a session a
// song says how to bring one; with a browser's session imported, the key
// calls carry it (its cookies, and "comm" as the web player sends it) and
// the song downloads; the session's values are never shown. A trial clip
// (an RS02 file) is not the song.
TEST_F(QQTodayTest, AnImportedSessionGetsTheFilesLoginsAlone) {
    logins_only_ = true;
    // The session's cookies are the web host's: the fake is that host.
    SetWebHost(unified_.Host());
    environment_["TUNEGRAB_QQ_WEB_HOST"] = unified_.Host();
    const std::string page = "https://" + unified_.Host() + "/n/ryqq/songDetail/";

    const auto anonymous = Run({page + "one"});
    EXPECT_EQ(anonymous.exit_status, 0) << anonymous.standard_error;
    EXPECT_THAT(anonymous.standard_error,
                HasSubstr("[ERROR] cause: 104003: QQ Music gives this file only to logged-in "
                          "users: import your browser's cookies with -cookies FILE\n"));

    const std::string host = unified_.Host().substr(0, unified_.Host().find(':'));
    testing::WriteText(workspace_ / "cookies.txt",
                       "# Netscape HTTP Cookie File\n" + host +
                           "\tFALSE\t/\tFALSE\t4102444800\tuin\t" + kUin + "\n" + host +
                           "\tFALSE\t/\tFALSE\t4102444800\tqqmusic_key\t" + kKey + "\n" +
                           ".google.com\tTRUE\t/\tFALSE\t4102444800\tSID\tnot-ours\n");
    const auto logged_in = Run({"-v", "-cookies", "cookies.txt", page + "one"});
    EXPECT_EQ(logged_in.standard_output, testing::DownloadReport(1, 1, 0, 0))
        << logged_in.standard_error;
    EXPECT_THAT(logged_in.standard_error, HasSubstr("QQ Music: 2 cookies, expires 2100-01-01"));
    EXPECT_EQ(Saved("Singer - Today.m4a"), "audio C400one Kone");
    const std::string stored = testing::ReadText(workspace_ / "tunegrab.json");
    EXPECT_THAT(stored, HasSubstr(kKey));
    EXPECT_THAT(stored, Not(HasSubstr("not-ours")));
    EXPECT_EQ(testing::PermissionBits(workspace_ / "tunegrab.json"), 0600u);

    // The stored session serves the next run; a trial clip is left out with
    // its reason, or saved as what it is where previews are asked for.
    const auto trial = Run({page + "trial1"});
    EXPECT_THAT(trial.standard_error, HasSubstr("only a preview is offered (VIP track)"));
    EXPECT_FALSE(fs::exists(workspace_ / "downloads/Singer - Today.mp3"));
    const auto preview = Run({"-preview", page + "trial1"});
    EXPECT_EQ(preview.standard_output, testing::DownloadReport(1, 1, 0, 0))
        << preview.standard_error;
    EXPECT_EQ(Saved("Singer - Today (preview).mp3"), "audio RS02trial1 Ktrial1");

    // The listing names the cookies, never their values; no output does.
    const auto listed = Run({"-sessions"});
    EXPECT_EQ(listed.exit_status, 0);
    EXPECT_THAT(listed.standard_output,
                HasSubstr("QQ Music: 2 cookies (uin, qqmusic_key), expires 2100-01-01, in "));
    EXPECT_THAT(listed.standard_output, HasSubstr("NetEase: no session stored\n"));
    for (const auto* output :
         {&logged_in.standard_error, &logged_in.standard_output, &trial.standard_error,
          &preview.standard_error, &listed.standard_output, &listed.standard_error}) {
        EXPECT_THAT(*output, Not(HasSubstr(kKey)));
        EXPECT_THAT(*output, Not(HasSubstr(kUin)));
    }
    EXPECT_THAT(testing::ReadText(workspace_ / "tunegrab.log"), Not(HasSubstr(kKey)));

    // A call that cannot connect is retried, then fails: its retry line
    // names the call without its query, and no line, -v's included, nor the
    // log shows the key it carried.
    const std::string refusing = testing::RefusingAddress();
    environment_["TUNEGRAB_QQ_UNIFIED_API_HOST"] =
        refusing.substr(refusing.find("//") + 2, refusing.size() - refusing.find("//") - 3);
    const auto unreachable = Run({"-v", "-retries", "1", page + "one"});
    environment_["TUNEGRAB_QQ_UNIFIED_API_HOST"] = unified_.Host();
    EXPECT_EQ(unreachable.exit_status, 1) << unreachable.standard_error;
    EXPECT_THAT(unreachable.standard_error,
                HasSubstr(": POST 127.0.0.1/cgi-bin/musicu.fcg: Failed to connect"));
    EXPECT_THAT(unreachable.standard_error, Not(HasSubstr(kKey)));

    // -check says whether the stored login is taken, without a value.
    const auto checked = Run({"-check", "qq"});
    EXPECT_THAT(checked.standard_output,
                ::testing::ContainsRegex("QQ Music +session +- +valid "));
    EXPECT_THAT(checked.standard_output, Not(HasSubstr(kKey)));

    // A session the service no longer takes says so, and what to do, by
    // each of the codes that say so.
    for (const int code : {1000, 104400, 104401}) {
        login_expired_ = code;
        const auto expired = Run({page + "one"});
        EXPECT_EQ(expired.exit_status, 1);
        EXPECT_THAT(expired.standard_error,
                    HasSubstr(std::to_string(code) +
                              ": login expired; the stored QQ Music session was refused (expired "
                              "or signed out): import fresh cookies with -cookies FILE\n"));
        EXPECT_THAT(expired.standard_error, Not(HasSubstr(kKey)));
        EXPECT_THAT(Run({"-check", "qq"}).standard_output,
                    ::testing::ContainsRegex("QQ Music +session +- +expired .*" +
                                             std::to_string(code) + ": login expired"));
    }
}

// A playlist whose owner hides the homepage: the qzone call answers subcode
// 4000, and the unified API's list, page by page, takes over.
TEST_F(QQTodayTest, AHiddenOwnersPlaylistComesPageByPage) {
    const auto result = Run({"-n", "16", "https://y.qq.com/n/ryqq_v2/playlist/hidden"});
    EXPECT_EQ(result.standard_output, testing::DownloadReport(150, 150, 0, 0))
        << result.standard_error;
    EXPECT_EQ(Saved("Hidden Mix/Singer - Hidden 150.m4a"), "audio C400h150 Kh150");
    EXPECT_EQ(std::ranges::count(Modules(), std::string("CgiGetDiss")), 2);

    // Where that module refuses too, the older uniform_get_Dissinfo gives it.
    const auto uniform = Run({"https://y.qq.com/n/ryqq/playlist/hidden2"});
    EXPECT_EQ(uniform.standard_output, testing::DownloadReport(30, 30, 0, 0))
        << uniform.standard_error;
    EXPECT_EQ(Saved("Uniform Mix/Singer - Uniform 30.m4a"), "audio C400u30 Ku30");
}

// An encrypted lyric (not base64 text) gives no lyric, never a broken .lrc:
// the song is saved without one, and -v says why.
TEST_F(QQTodayTest, AnEncryptedLyricIsLeftOut) {
    encrypted_lyrics_ = true;
    const auto result = Run({"-v", "https://y.qq.com/n/ryqq/songDetail/one"});
    EXPECT_EQ(result.standard_output, testing::DownloadReport(1, 1, 0, 0)) << result.standard_error;
    EXPECT_EQ(Saved("Singer - Today.m4a"), "audio C400one Kone");
    EXPECT_FALSE(fs::exists(workspace_ / "downloads/Singer - Today.lrc"));
    EXPECT_THAT(result.standard_error, HasSubstr("the answer's lyric is encrypted or no text"));
}

}  // namespace
}  // namespace tunegrab
