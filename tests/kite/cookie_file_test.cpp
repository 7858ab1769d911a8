/*
 * Checks how cookies exported or copied from a browser become cookie records, with text going in
 * and either a list or an error coming out. One parser takes tab-separated cookie lines and gives
 * records that also carry a host, a subdomain flag and a line number. The other takes a Cookie
 * header or one bare value and gives plain cookies. Both refuse control characters, blanks inside
 * a value and cookies over 4096 bytes, and their errors count lines or pairs from one. The tests
 * share no state and can run in any order.
 */
#include "kite/cookie_file.h"

#include <gmock/gmock.h>
#include <gtest/gtest.h>

namespace kite {
namespace {

using ::testing::HasSubstr;

TEST(ParseCookiesTxt, ReadsWhatBrowsersAndDownloadersWrite) {
    const std::string text =
        "# Netscape HTTP Cookie File\n"
        "# https://curl.se/docs/http-cookies.html\n"
        "\n"
        "#HttpOnly_.music.163.com\tTRUE\t/\tTRUE\t4102444800\tMUSIC_U\tabc123\r\n"
        "music.163.com\tFALSE\t/\tFALSE\t0\t__csrf\tc0ffee\n"
        ".example.com\tTRUE\t/x\tFALSE\t1\tother\t\n"
        "music.163.com\tFALSE\t/\tFALSE\t0\tempty\n";  // the empty value's tab left out
    auto cookies = ParseCookiesTxt(text);
    ASSERT_TRUE(cookies.has_value()) << cookies.error().Text();
    // Seven lines give four cookies: the two "# " comments and the empty line are skipped, while
    // "#HttpOnly_" opens a real entry although it too starts with "#". The cookie whose expiry is
    // 1, long past, is still counted, so the parser does not drop expired entries.
    ASSERT_EQ(cookies->size(), 4u);
    const FileCookie& session = (*cookies)[0];
    // The host comes without the "#HttpOnly_" prefix and the leading dot; what the prefix said is
    // kept in the HttpOnly flag.
    EXPECT_EQ(session.host, "music.163.com");
    EXPECT_TRUE(session.include_subdomains);
    EXPECT_TRUE(session.cookie.HttpOnly);
    EXPECT_TRUE(session.cookie.Secure);
    EXPECT_EQ(session.cookie.Expires.unix_seconds, 4102444800);
    EXPECT_EQ(session.cookie.Name, "MUSIC_U");
    // This line ends in "\r\n", so the carriage return must not end up in the value.
    EXPECT_EQ(session.cookie.Value, "abc123");
    EXPECT_TRUE((*cookies)[1].cookie.Expires.IsZero());  // a session cookie
    EXPECT_FALSE((*cookies)[1].include_subdomains);
    EXPECT_EQ((*cookies)[2].cookie.Path, "/x");
    EXPECT_EQ((*cookies)[3].cookie.Value, "");

    // A later line of the same name, domain and path replaces the earlier
    // one, in its place; another path or domain is another cookie.
    auto twice = ParseCookiesTxt(
        "music.163.com\tTRUE\t/\tFALSE\t0\tMUSIC_U\told\n"
        "music.163.com\tTRUE\t/x\tFALSE\t0\tMUSIC_U\tother-path\n"
        "163.com\tTRUE\t/\tFALSE\t0\tMUSIC_U\tother-domain\n"
        "music.163.com\tFALSE\t/\tTRUE\t0\tMUSIC_U\tnew\n");
    ASSERT_TRUE(twice.has_value());
    ASSERT_EQ(twice->size(), 3u);
    EXPECT_EQ(twice->at(0).cookie.Value, "new");
    EXPECT_EQ(twice->at(0).line, 4u);
    EXPECT_TRUE(twice->at(0).cookie.Secure);
    EXPECT_EQ(twice->at(1).cookie.Value, "other-path");
    EXPECT_EQ(twice->at(2).cookie.Value, "other-domain");

    // An expiry past year 9999 is kept as its last second, which a stored
    // cookie can still be written with (a fuzzer's find).
    auto far = ParseCookiesTxt("music.163.com\tTRUE\t/\tTRUE\t8204204889600\tM\tv\n");
    ASSERT_TRUE(far.has_value());
    EXPECT_EQ(far->at(0).cookie.Expires.unix_seconds, 253'402'300'799);
}

TEST(ParseCookiesTxt, MalformedLinesAreNamed) {
    struct Case {
        std::string text;
        std::string error;
    };
    for (const Case& c : std::vector<Case>{
             {"# ok\nmusic.163.com TRUE / FALSE 0 MUSIC_U v\n",
              "line 2: expected 7 tab-separated fields, found 1"},
             {"music.163.com\tyes\t/\tFALSE\t0\tMUSIC_U\tv\n",
              "line 1: the second and fourth fields must be TRUE or FALSE"},
             {"music.163.com\tTRUE\t/\tFALSE\tsoon\tMUSIC_U\tv\n",
              "line 1: the expiry is not a number of seconds"},
             {"music.163.com\tTRUE\t/\tFALSE\t0\t\tv\n", "line 1: no cookie name"},
             {"\tTRUE\t/\tFALSE\t0\tMUSIC_U\tv\n", "line 1: no domain"},
             // A fuzzer's find: two dots before the domain.
             {"#HttpOnly_..muscom\tFALSE\t/\tFALSE\t1\t__csrf\tc\n", "line 1: a malformed domain"},
             {"music.163.com\tTRUE\t/\tFALSE\t0\tMUSIC_U\tv\x1b\n", "line 1: a control character"},
             // Sent as it is, it would end the cookie early or add another.
             {"#\nmusic.163.com\tTRUE\t/\tFALSE\t0\tMUSIC_U\ta;os=pc\n",
              "line 2: a value with a \";\" or a blank, which no Cookie header can carry as it is"},
             {"music.163.com\tTRUE\t/\tFALSE\t0\tMUSIC_U\ta b\n",
              "line 1: a value with a \";\" or a blank, which no Cookie header can carry as it is"},
             // No browser keeps a cookie this large; stored, it would swell
             // the configuration past what the next run reads.
             {"# big\nmusic.163.com\tTRUE\t/\tFALSE\t0\tMUSIC_U\t" + std::string(4090, 'v') + "\n",
              "line 2: a cookie of 4097 bytes, more than the 4096 one may have"},
         }) {
        auto cookies = ParseCookiesTxt(c.text);
        ASSERT_FALSE(cookies.has_value()) << c.text;
        // The whole message is compared, so any change to its wording or line number shows here.
        EXPECT_EQ(cookies.error().Text(), c.error);
    }
}

TEST(ParseCookieHeader, TakesPairsOrOneBareValue) {
    // The "Cookie:" prefix, the blanks around names and values and the empty pieces between
    // semicolons all fall away, leaving two pairs.
    auto pairs = ParseCookieHeader(" Cookie: MUSIC_U=abc; __csrf = c1 ;; ", "MUSIC_U");
    ASSERT_TRUE(pairs.has_value());
    ASSERT_EQ(pairs->size(), 2u);
    EXPECT_EQ((*pairs)[0].Name, "MUSIC_U");
    EXPECT_EQ((*pairs)[0].Value, "abc");
    EXPECT_EQ((*pairs)[1].Name, "__csrf");
    EXPECT_EQ((*pairs)[1].Value, "c1");

    // With no "=" in it, the text is taken as one value and named by the second argument; the
    // trailing newline is trimmed.
    auto bare = ParseCookieHeader("0123abcd\n", "MUSIC_U");
    ASSERT_TRUE(bare.has_value());
    EXPECT_EQ(bare->at(0).Name, "MUSIC_U");
    EXPECT_EQ(bare->at(0).Value, "0123abcd");

    // One bad pair fails the whole header, even though the pair before it is sound.
    EXPECT_THAT(ParseCookieHeader("MUSIC_U=a; =b", "MUSIC_U").error().Text(),
                HasSubstr("pair 2: no name=value"));
    EXPECT_THAT(ParseCookieHeader("a; b", "MUSIC_U").error().Text(),
                HasSubstr("neither name=value pairs nor one value"));
    // Blanks around a value are trimmed, but one inside it is refused.
    EXPECT_THAT(ParseCookieHeader("os=pc; MUSIC_U=a b", "MUSIC_U").error().Text(),
                HasSubstr("pair 2: a value with a blank"));
    EXPECT_THAT(ParseCookieHeader("MUSIC_U=a\x01", "MUSIC_U").error().Text(),
                HasSubstr("pair 1: a control character"));
    EXPECT_THAT(
        ParseCookieHeader("a=1; MUSIC_U=" + std::string(5000, 'v'), "MUSIC_U").error().Text(),
        HasSubstr("pair 2: a cookie of 5007 bytes, more than the 4096 one may have"));
    // A bare value is measured together with the name it is given, so 5000 bytes and the 7 of
    // "MUSIC_U" again make 5007.
    EXPECT_THAT(ParseCookieHeader(std::string(5000, 'v'), "MUSIC_U").error().Text(),
                HasSubstr("a cookie of 5007 bytes"));
}

}  // namespace
}  // namespace kite
