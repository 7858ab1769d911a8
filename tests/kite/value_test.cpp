/*
 * Checks how request parameters, forms, headers and cookies end up as text on a request. The first
 * tests cover the encoding and parsing of key-value pairs alone; the later ones build a fresh
 * request, apply an option such as WithParams to it and read back the field it changed. Options
 * edit the request in place and return a result that is asserted before the field is compared.
 * Expected strings are exact, so they also pin key order and escaping.
 */
#include "kite/value.h"

#include <gtest/gtest.h>

#include "kite/request.h"

namespace kite {
namespace {

// The address must be one that Url::Parse accepts, as its result is dereferenced without a check.
Request RequestFor(const std::string& address) {
    return Request{"GET", *Url::Parse(address), {}, std::nullopt};
}

TEST(Value, GetSetDelAndString) {
    Value value;
    EXPECT_EQ(value.Get("absent"), "");
    value.Del("absent");
    EXPECT_EQ(value.String(), "");
    value.Set("b", "2");
    value.Set("a", "x y");
    EXPECT_EQ(value.String(), "a=x+y&b=2");
    value.Set("b", "3");
    value.Del("a");
    EXPECT_EQ(value.String(), "b=3");
    // Escaping the separators inside a value keeps it one pair: unescaped, this would read as k=a
    // and b=c.
    EXPECT_EQ((Value{{"k", "a&b=c"}}).String(), "k=a%26b%3Dc");
}

TEST(FormEncoding, EscapesByteByByte) {
    struct Case {
        std::string text;
        std::string escaped;
    };
    // The three UTF-8 bytes of one character give three escapes. The NUL case passes its length,
    // as a plain literal would end at the first byte.
    const std::vector<Case> cases = {
        {"AZaz09-_.~", "AZaz09-_.~"}, {"a b", "a+b"},      {"ab+/=", "ab%2B%2F%3D"},
        {"100%", "100%25"},           {"青", "%E9%9D%92"}, {std::string("\0\x7f", 2), "%00%7F"},
        {"*'()!", "%2A%27%28%29%21"},
    };
    for (const Case& c : cases) EXPECT_EQ(EscapeFormComponent(c.text), c.escaped) << c.text;
}

TEST(ParseQuery, SplitsDecodesAndDropsMalformedPieces) {
    // Both & and ; separate pieces. The empty piece and the bad escape %zz vanish, while flag
    // keeps an empty value and =empty an empty key.
    const Pairs pairs = ParseQuery("b=2&a=1;a=x+y&&flag&bad=%zz&c=%41%42&=empty");
    EXPECT_EQ(
        pairs,
        (Pairs{{"", {"empty"}}, {"a", {"1", "x y"}}, {"b", {"2"}}, {"c", {"AB"}}, {"flag", {""}}}));
}

TEST(WithParams, RewritesTheWholeQuerySorted) {
    struct Case {
        std::string address;
        Value params;
        std::string query;
    };
    // A parameter replaces the address's values for its key, but untouched repeats such as a=1&a=2
    // stay. Even with no parameters the query is rewritten, which drops x=%zz.
    const std::vector<Case> cases = {
        {"http://h/p?b=2&a=1", {{"c", "3"}}, "a=1&b=2&c=3"},
        {"http://h/p?b=2&a=1", {{"a", "x y"}}, "a=x+y&b=2"},
        {"http://h/p", {{"k", "a&b=c"}}, "k=a%26b%3Dc"},
        {"http://h/p?a=1&a=2&z", {{"q", "1"}}, "a=1&a=2&q=1&z="},
        {"http://h/p?x=%zz&y=1", {}, "y=1"},
    };
    for (const Case& c : cases) {
        Request request = RequestFor(c.address);
        ASSERT_TRUE(WithParams(c.params)(request).has_value());
        EXPECT_EQ(request.URL.RawQuery(), c.query) << c.address;
    }
}

TEST(WithForm, SetsSortedBodyAndContentType) {
    Request request = RequestFor("http://h/p");
    ASSERT_TRUE(WithForm({{"params", "ab+/="}, {"encSecKey", "0f"}})(request).has_value());
    EXPECT_EQ(request.Body, "encSecKey=0f&params=ab%2B%2F%3D");
    EXPECT_EQ(request.Header.Get("content-type"), "application/x-www-form-urlencoded");

    Request empty = RequestFor("http://h/p");
    ASSERT_TRUE(WithForm({})(empty).has_value());
    EXPECT_EQ(empty.Body, "");
    EXPECT_EQ(empty.Header.Get("Content-Type"), "application/x-www-form-urlencoded");
}

TEST(WithHeaders, UsesCanonicalNames) {
    struct Case {
        std::string name;
        std::string canonical;
    };
    // Names holding a space or non-ASCII bytes come back unchanged.
    for (const Case& c : std::vector<Case>{{"referer", "Referer"},
                                           {"content-TYPE", "Content-Type"},
                                           {"x-real-ip", "X-Real-Ip"},
                                           {"ORIGIN", "Origin"},
                                           {"bad name", "bad name"},
                                           {"a\xC3\xA9", "a\xC3\xA9"}}) {
        EXPECT_EQ(CanonicalHeaderKey(c.name), c.canonical);
    }
    Request request = RequestFor("http://h/p");
    request.Header.Set("Referer", "http://default/");
    ASSERT_TRUE(WithHeaders({{"referer", "http://call/"}})(request).has_value());
    EXPECT_EQ(request.Header.Values("Referer"), std::vector<std::string>{"http://call/"});
}

TEST(WithCookies, AppendsSanitisedPairsInOrder) {
    Request request = RequestFor("http://h/p");
    Cookie a, b, odd;
    a.Name = "a", a.Value = "1";
    b.Name = "b", b.Value = "2";
    // The newline in the name becomes a dash; the semicolon, quote, backslash and control byte
    // leave the value, and the remaining space and comma put it in quotes.
    odd.Name = "line\nbreak", odd.Value = "x;\"y\\z\x01 ,w";
    ASSERT_TRUE(WithCookies({a, b})(request).has_value());
    EXPECT_EQ(request.Header.Get("Cookie"), "a=1; b=2");
    ASSERT_TRUE(WithCookies({odd})(request).has_value());
    EXPECT_EQ(request.Header.Get("Cookie"), "a=1; b=2; line-break=\"xyz ,w\"");
}

}  // namespace
}  // namespace kite
