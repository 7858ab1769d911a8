/*
 * Checks cookies from the Set-Cookie line to what a later request carries. ParseSetCookie turns
 * one line into a Cookie, ReadSetCookies does so for a set of headers, and CookieJar decides which
 * cookies to keep and which to send to an address. The parser only judges the form of a line;
 * rules on domain, age and size are the jar's, so a cookie can parse well and still never be sent.
 */
#include "kite/cookie.h"

#include <gtest/gtest.h>

#include "kite/cookie_jar.h"

namespace kite {
namespace {

using tunegrab::utils::FormatRFC3339;

TEST(ParseSetCookie, ReadsEveryAttributeInHeaderOrder) {
    const std::string line =
        "MUSIC_U=abc123; Max-Age=1296000; Expires=Tue, 02 Jan 2035 03:04:05 GMT; Path=/; "
        "Domain=.music.163.com; Secure; HttpOnly; SameSite=Lax; Priority=High; Partitioned";
    auto cookie = ParseSetCookie(line);
    ASSERT_TRUE(cookie.has_value());
    EXPECT_EQ(cookie->Name, "MUSIC_U");
    EXPECT_EQ(cookie->Value, "abc123");
    EXPECT_EQ(cookie->MaxAge, 1296000);
    EXPECT_EQ(*FormatRFC3339(cookie->Expires), "2035-01-02T03:04:05Z");
    EXPECT_EQ(cookie->RawExpires, "Tue, 02 Jan 2035 03:04:05 GMT");
    EXPECT_EQ(cookie->Path, "/");
    // The parser keeps the leading dot as it was written.
    EXPECT_EQ(cookie->Domain, ".music.163.com");
    EXPECT_TRUE(cookie->Secure);
    EXPECT_TRUE(cookie->HttpOnly);
    EXPECT_EQ(cookie->SameSite, SameSiteLaxMode);
    EXPECT_EQ(cookie->Raw, line);
    // Attributes without a field of their own are kept word for word and in order, so none of the
    // line is lost.
    EXPECT_EQ(cookie->Unparsed, (std::vector<std::string>{"Priority=High", "Partitioned"}));
}

// A max_age of 0 means that no usable Max-Age was given, so a real "Max-Age=0" has to become -1,
// as does any negative one. An attribute whose value cannot be read goes to Unparsed and leaves
// its field unset, and the cookie itself is still accepted. "012" is such a value because of its
// leading zero.
TEST(ParseSetCookie, AttributeValuesAndTheirFallbacks) {
    struct Case {
        std::string line;
        std::int64_t max_age;
        std::int64_t same_site;
        std::vector<std::string> unparsed;
    };
    const std::vector<Case> cases = {
        {"a=1; Max-Age=0", -1, 0, {}},
        {"a=1; max-age=-5", -1, 0, {}},
        {"a=1; Max-Age=012", 0, 0, {"Max-Age=012"}},
        {"a=1; Max-Age=soon", 0, 0, {"Max-Age=soon"}},
        {"a=1; SameSite=strict", 0, SameSiteStrictMode, {}},
        {"a=1; SAMESITE=None", 0, SameSiteNoneMode, {}},
        {"a=1; SameSite", 0, SameSiteDefaultMode, {}},
        {"a=1; Expires=tomorrow", 0, 0, {"Expires=tomorrow"}},
        {"a=1; Path=/a\"b", 0, 0, {"Path=/a\"b"}},
    };
    for (const Case& c : cases) {
        auto cookie = ParseSetCookie(c.line);
        ASSERT_TRUE(cookie.has_value()) << c.line;
        EXPECT_EQ(cookie->MaxAge, c.max_age) << c.line;
        EXPECT_EQ(cookie->SameSite, c.same_site) << c.line;
        EXPECT_EQ(cookie->Unparsed, c.unparsed) << c.line;
    }
    // Dates with dashes are read as well as the form with spaces.
    auto dashed = ParseSetCookie("a=1; expires=Wed, 09-Jun-2021 10:18:14 GMT");
    ASSERT_TRUE(dashed.has_value());
    EXPECT_EQ(*FormatRFC3339(dashed->Expires), "2021-06-09T10:18:14Z");
    // February has no 31st day: the expiry stays zero, but the cookie is still returned.
    EXPECT_TRUE(ParseSetCookie("a=1; Expires=Mon, 31 Feb 2030 00:00:00 GMT")->Expires.IsZero());
}

// Quotes around a whole value are taken off, and an empty value is allowed. A line is refused when
// it has no equals sign, no name, a space inside the name, or a stray quote or control character
// in the value.
TEST(ParseSetCookie, NameAndValueMustBeValid) {
    EXPECT_EQ(ParseSetCookie("q=\"quoted\" ; Path=/")->Value, "quoted");
    EXPECT_EQ(ParseSetCookie(" q =x ")->Value, "x");
    EXPECT_EQ(ParseSetCookie("empty=")->Value, "");
    for (std::string line :
         {"", "novalue", "=anonymous", "bad name=1", "a=x\"y", "a=\x01", "q= \"spaced quotes\""}) {
        EXPECT_FALSE(ParseSetCookie(line).has_value()) << line;
    }
}

TEST(ReadSetCookies, KeepsHeaderOrderAndSkipsInvalidLines) {
    Headers headers;
    headers.Add("Set-Cookie", "first=1");
    headers.Add("set-cookie", "broken");
    headers.Add("Set-Cookie", "second=2");
    // An invalid line is left out without ending the reading, so "second" still arrives.
    const auto cookies = ReadSetCookies(headers);
    ASSERT_EQ(cookies.size(), 2u);
    EXPECT_EQ(cookies[0].Name, "first");
    EXPECT_EQ(cookies[1].Name, "second");
}

// Each test gets a fresh fixture and so an empty jar. Store dereferences both parse results
// without a check, so its address and line must be valid; Sent joins the cookies the way a Cookie
// header does.
class CookieJarTest : public ::testing::Test {
protected:
    void Store(const std::string& address, const std::string& line) {
        jar_.SetCookies(*Url::Parse(address), {*ParseSetCookie(line)});
    }
    std::string Sent(const std::string& address) {
        std::string text;
        for (const Cookie& cookie : jar_.Cookies(*Url::Parse(address))) {
            if (!text.empty()) text += "; ";
            text += cookie.Name + "=" + cookie.Value;
        }
        return text;
    }
    CookieJar jar_;
};

TEST_F(CookieJarTest, DomainRules) {
    Store("http://www.example.com/", "host=1");
    Store("http://www.example.com/", "parent=2; Domain=example.com");
    // A Domain that is a public suffix, or that does not cover the host that set it, loses the
    // whole cookie; it does not fall back to a cookie for that host alone.
    Store("http://www.example.com/", "suffix=3; Domain=com");
    Store("http://www.example.com/", "other=4; Domain=example.org");
    Store("http://a.b.co.uk/", "uk=5; Domain=co.uk");
    Store("http://127.0.0.1:8080/", "ip=6; Domain=127.0.0.2");

    EXPECT_EQ(Sent("http://www.example.com/"), "host=1; parent=2");
    EXPECT_EQ(Sent("http://api.example.com/"), "parent=2");
    EXPECT_EQ(Sent("http://sub.www.example.com/"), "parent=2");
    EXPECT_EQ(Sent("http://example.org/"), "");
    EXPECT_EQ(Sent("http://b.co.uk/"), "");
    EXPECT_EQ(Sent("http://127.0.0.2/"), "");
}

// Longer paths are sent first, and cookies with equally long paths in the order they were stored.
// That is why "deep" leads "dir" and "root" although it was stored last of the three.
TEST_F(CookieJarTest, PathSecureExpiryAndOrder) {
    Store("http://h.example.com/a/b/page", "dir=1");  // default path /a/b
    Store("http://h.example.com/", "root=2; Path=/");
    Store("http://h.example.com/", "deep=3; Path=/a/b/c");
    Store("https://h.example.com/", "secret=4; Secure");
    Store("http://h.example.com/", "old=5; Expires=Thu, 01 Jan 2015 00:00:00 GMT");

    EXPECT_EQ(Sent("http://h.example.com/a/b/c/d"), "deep=3; dir=1; root=2");
    // A path matches whole segments only: /a/b covers /a/b/c/d but not /a/bc.
    EXPECT_EQ(Sent("http://h.example.com/a/bc"), "root=2");
    EXPECT_EQ(Sent("https://h.example.com/"), "root=2; secret=4");

    // Replaced in place keeps its position; Max-Age=0 deletes.
    Store("http://h.example.com/", "root=new; Path=/");
    Store("http://h.example.com/", "late=6; Path=/");
    EXPECT_EQ(Sent("http://h.example.com/x"), "root=new; late=6");
    Store("http://h.example.com/", "root=gone; Path=/; Max-Age=0");
    EXPECT_EQ(Sent("http://h.example.com/x"), "late=6");
}

// A flood of cookies cannot grow the jar without end: the oldest of a
// domain give way past 180, the oldest of all past 3000, and no cookie
// larger than a browser keeps is kept.
TEST_F(CookieJarTest, BoundedAsBrowsersBoundTheirs) {
    std::vector<Cookie> flood;
    for (int i = 0; i < 400; ++i) flood.push_back(*ParseSetCookie("c" + std::to_string(i) + "=v"));
    jar_.SetCookies(*Url::Parse("http://one.example.com/"), flood);
    const auto kept = jar_.Cookies(*Url::Parse("http://one.example.com/"));
    ASSERT_EQ(kept.size(), 180u);
    // Of c0 to c399 the last 180 stay, and 400 - 180 = 220 is the first of them.
    EXPECT_EQ(kept.front().Name, "c220");  // the newest 180
    EXPECT_EQ(kept.back().Name, "c399");

    for (int host = 0; host < 20; ++host) {
        jar_.SetCookies(*Url::Parse("http://h" + std::to_string(host) + ".example.org/"), flood);
    }
    std::size_t all = 0;
    for (int host = 0; host < 20; ++host) {
        all +=
            jar_.Cookies(*Url::Parse("http://h" + std::to_string(host) + ".example.org/")).size();
    }
    all += jar_.Cookies(*Url::Parse("http://one.example.com/")).size();
    // Twenty hosts with 180 each and the first host's 180 make 3780, so 780 must go. The 180 limit
    // counts each host by itself; if it counted example.org as one, the total could not reach
    // 3000.
    EXPECT_EQ(all, 3000u);
    EXPECT_TRUE(jar_.Cookies(*Url::Parse("http://one.example.com/")).empty());  // the oldest

    // The line parses, as Store needs it to; the jar is what turns its 5003 bytes away.
    Store("http://big.example.net/", "big=" + std::string(5000, 'v'));
    EXPECT_EQ(Sent("http://big.example.net/"), "");
}

TEST(PublicSuffixes, KnowsTheList) {
    EXPECT_TRUE(IsPublicSuffix("com"));
    EXPECT_TRUE(IsPublicSuffix("co.uk"));
    EXPECT_FALSE(IsPublicSuffix("163.com"));
    EXPECT_FALSE(IsPublicSuffix("music.163.com"));
}

}  // namespace
}  // namespace kite
