#include "provider/qq/model.h"

#include <gtest/gtest.h>

#include <fstream>
#include <iterator>

#include "provider/qq/api.h"
#include "support/paths.h"

namespace tunegrab::provider::qq {
namespace {

TEST(QQStem, FromTheMediaFileName) {
    struct Case {
        std::string file_name;
        std::string stem;
    };
    for (const Case& c : std::vector<Case>{{"C400abc123.m4a", "abc123"},
                                           {"", "MID"},
                                           {"C400", "MID"},
                                           {"C400abc", "abc"},
                                           {"M800xyz.tar.mp3", "xyz.tar"},
                                           {"ab.m4a", "MID"},
                                           {"C400.m4a", ""},
                                           {"C400ab.c/d", "ab.c/d"}}) {
        EXPECT_EQ(Stem({c.file_name, "MID", "k", "", 0}), c.stem) << c.file_name;
    }
}

TEST(QQKeyRequest, JsonTextByteForByte) {
    EXPECT_EQ(GetVkeyData(kGuid, {"m1", "m2"}),
              R"({"req0":{"method":"CgiGetVkey","module":"vkey.GetVkeyServer","param":{"guid":)"
              R"("7332953645","loginflag":1,"platform":"20","songmid":["m1","m2"],"uin":"0"}}})");
}

// With file names the key request asks for those files (members still in
// ascending order); today's body is written as the web player writes it,
// which the collected sign vectors hold.
TEST(QQKeyRequest, FileNamesAndTodaysBody) {
    EXPECT_EQ(GetVkeyData(kGuid, {"m1"}, {"F000m1.flac"}),
              R"({"req0":{"method":"CgiGetVkey","module":"vkey.GetVkeyServer","param":{)"
              R"("filename":["F000m1.flac"],"guid":"7332953645","loginflag":1,"platform":"20",)"
              R"("songmid":["m1"],"songtype":[0],"uin":"0"}}})");
    EXPECT_EQ(NewUrlGetVkeyBody("10000", {"0039MnYb0qxYhV"}, {"M500003Qui1q2u1Zho.mp3"}),
              R"({"comm":{"ct":24,"cv":0,"uin":"0","format":"json"},"req_0":{"module":)"
              R"("music.vkey.GetVkey","method":"UrlGetVkey","param":{"guid":"10000","songmid":)"
              R"(["0039MnYb0qxYhV"],"songtype":[0],"filename":["M500003Qui1q2u1Zho.mp3"],)"
              R"("uin":"0","loginflag":1,"platform":"20"}}})");
}

// With the user's login both forms carry it where the web player does: the
// account and its key in "comm", the account as the param's uin.
TEST(QQKeyRequest, ALoginGoesInCommAndParam) {
    const Login login{"12345", "Q_H_L_k"};
    EXPECT_EQ(GetVkeyData(kGuid, {"m1"}, {}, login),
              R"({"comm":{"authst":"Q_H_L_k","uin":"12345"},"req0":{"method":"CgiGetVkey",)"
              R"("module":"vkey.GetVkeyServer","param":{"guid":"7332953645","loginflag":1,)"
              R"("platform":"20","songmid":["m1"],"uin":"12345"}}})");
    EXPECT_EQ(NewUrlGetVkeyBody("10000", {"m1"}, {"M500m1.mp3"}, login),
              R"({"comm":{"ct":24,"cv":0,"uin":"12345","authst":"Q_H_L_k","format":"json"},)"
              R"("req_0":{"module":"music.vkey.GetVkey","method":"UrlGetVkey","param":{"guid":)"
              R"("10000","songmid":["m1"],"songtype":[0],"filename":["M500m1.mp3"],)"
              R"("uin":"12345","loginflag":1,"platform":"20"}}})");
}

// The real key answers: media hosts and purl where the song is had, the
// result where it is not.
TEST(QQKeyAnswer, RealAnswersDecode) {
    const auto read = [](const std::string& name) {
        std::ifstream file(testing::SamplesDir().string() + "/qq/" + name);
        return std::string(std::istreambuf_iterator<char>(file), {});
    };
    VkeyData had;
    ASSERT_TRUE(utils::DecodeJsonValue(
        nlohmann::json::parse(read("musicu_batch_album_vkey_2024.json"))["req_4"]["data"], had));
    EXPECT_EQ(had.Sip, (std::vector<std::string>{"http://ws.stream.qqmusic.qq.com/",
                                                 "http://isure.stream.qqmusic.qq.com/"}));
    ASSERT_EQ(had.MidURLInfo.size(), 1u);
    EXPECT_TRUE(had.MidURLInfo[0]->Purl.starts_with("C4000046u4mc4DcPSK.m4a?guid="));
    EXPECT_FALSE(had.MidURLInfo[0]->Vkey.empty());

    UrlGetVkeyResponse missing;
    ASSERT_TRUE(utils::DecodeJson(read("vkey_101404_no_such_file_2026.json"), missing));
    EXPECT_TRUE(missing.Succeeded());
    ASSERT_EQ(missing.Reply.Data.MidURLInfo.size(), 1u);
    EXPECT_EQ(missing.Reply.Data.MidURLInfo[0]->Purl, "");
    EXPECT_EQ(missing.Reply.Data.MidURLInfo[0]->NoKeyReason(), "101404: no such file");
}

TEST(QQResolve, SingersThenTitle) {
    Song song;
    song.Title = " Title ";
    song.Singer = {Singer{1, "a", " One "}, Singer{2, "b", "Two"}};
    const Track track = TrackOf(song);
    EXPECT_EQ(track.FileName, "One Two - Title.mp3");
    EXPECT_EQ(track.Provider, Service::QQ);
    Song alone;
    alone.Title = "Solo";
    EXPECT_EQ(TrackOf(alone).FileName, "- Solo.mp3");
}

}  // namespace
}  // namespace tunegrab::provider::qq
