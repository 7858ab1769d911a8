#include "utils/redact.h"

#include <gtest/gtest.h>

#include <vector>

namespace tunegrab::utils {
namespace {

TEST(Redacted, HidesEverySecretsValueWhereverItStands) {
    struct Case {
        const char* text;
        const char* shown;
    };
    for (const Case& c : std::vector<Case>{
             // QQ Music's key call, as its address is written and as kite encodes it
             {R"(Get "https://u.y.qq.com/cgi-bin/musicu.fcg?data={"comm":{"authst":"Q_H_L_5abc","uin":"12"}}": reset)",
              R"(Get "https://u.y.qq.com/cgi-bin/musicu.fcg?data={"comm":{"authst":"…","uin":"12"}}": reset)"},
             {"/musicu.fcg?data=%7B%22comm%22%3A%7B%22authst%22%3A%22Q_H_L_5abc%22%2C%22uin%22%3A12%7D%7D",
              "/musicu.fcg?data=%7B%22comm%22%3A%7B%22authst%22%3A%22…%22%2C%22uin%22%3A12%7D%7D"},
             {R"({"comm":{"qqmusic_key": "W_X1", "tmeLoginType":2}})",
              R"({"comm":{"qqmusic_key": "…", "tmeLoginType":2}})"},
             // a JSON text inside another, its quotes escaped
             {R"("body":"{\"musickey\":\"W_X1\",\"musicid\":5}")",
              R"("body":"{\"musickey\":\"…\",\"musicid\":5}")"},
             // cookies and query pairs, any case
             {"Cookie: MUSIC_U=00AB12; __csrf=ff01; os=pc", "Cookie: MUSIC_U=…; __csrf=…; os=pc"},
             {"?id=7&csrf_token=abc&br=320000", "?id=7&csrf_token=…&br=320000"},
             {"refresh_token=r1&REFRESH_KEY=r2&access_token=a3&kw_token=k4",
              "refresh_token=…&REFRESH_KEY=…&access_token=…&kw_token=…"},
             {"token=t1&userid=5&dfid=d1&mid=0", "token=…&userid=5&dfid=…&mid=0"},
             // Kugou's web session, a cookie whose value is a list of pairs
             {"Cookie: KuGoo=KugooID=5&KugooPwd=p&t=0a1b&a_id=1014; kg_mid=m1; os=pc",
              "Cookie: KuGoo=…; kg_mid=…; os=pc"},
             {R"({"token":123456,"userid":5})", R"({"token":…,"userid":5})"},
             // names inside longer names, prose and empty values are no secrets
             {"songmid=001abc&vkey=ABC&xtoken_route", "songmid=001abc&vkey=ABC&xtoken_route"},
             {"Kuwo token: refused (answered 403)", "Kuwo token: refused (answered 403)"},
             {"route token given up", "route token given up"},
             {"authst=&token=", "authst=&token="},
             {R"("authst":{"a":"b"})", R"("authst":{"a":"b"})"},
             {"a%", "a%"},
             {"token", "token"},
             {"", ""},
         }) {
        EXPECT_EQ(Redacted(c.text), c.shown) << c.text;
    }
}

}  // namespace
}  // namespace tunegrab::utils
