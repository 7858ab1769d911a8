/*
 * Checks how Url reads, writes, resolves and rewrites http and https addresses. Parse brings the
 * text to one written form or returns an error, and String gives that form back. Resolve applies
 * the same limits to a reference, and SetRawQuery changes only the object it is called on.
 */
#include "kite/url.h"

#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <algorithm>

namespace kite {
namespace {

TEST(Url, ParsesHttpAddresses) {
    // Scheme and host become lower case, the port is not part of Hostname, and the fragment ends
    // up in neither path nor query.
    auto url = Url::Parse("HTTPS://Music.163.COM:8443/song?id=1#frag");
    ASSERT_TRUE(url.has_value());
    EXPECT_EQ(url->Scheme(), "https");
    EXPECT_EQ(url->Hostname(), "music.163.com");
    EXPECT_EQ(url->Path(), "/song");
    EXPECT_EQ(url->RawQuery(), "id=1");
    EXPECT_EQ(Url::Parse("http://127.0.0.1:80")->Path(), "/");
    EXPECT_EQ(Url::Parse("http://[::1]:8080/x")->Hostname(), "::1");
}

TEST(Url, EncodesSpacesAndNonAsciiAfterTheHost) {
    auto url = Url::Parse("http://h/青 花.mp3?q=a b");
    ASSERT_TRUE(url.has_value());
    // Each UTF-8 byte is escaped by itself, so the first character becomes %E9%9D%92, while ASCII
    // such as ? and = stays.
    EXPECT_EQ(url->String(), "http://h/%E9%9D%92%20%E8%8A%B1.mp3?q=a%20b");
}

TEST(Url, WhatIsSentReadsBackAsTheSameAddress) {
    // "://" after the start is part of the path or query, never the host's
    // end; the last one came from the fuzzer.
    for (const std::string text : {"http://h/next?u=https://o/青", "http:/青?x=http://h/花",
                                   "//h/青?u=a://b", "http:/\xd1:/:h:/m\xdbttps://m/\xb8\xad"}) {
        auto url = Url::Parse(text);
        if (!url) continue;  // refused is fine, half-encoded is not
        const std::string written = url->String();
        EXPECT_FALSE(std::ranges::any_of(written.substr(written.find('/', 8) + 1), [](char c) {
            // A plain char may be signed, and bytes from 0x80 up would then compare as negative.
            return static_cast<unsigned char>(c) >= 0x80;
        })) << written;
        auto reread = Url::Parse(written);
        ASSERT_TRUE(reread.has_value()) << written;
        EXPECT_EQ(reread->String(), written);
    }
    const Url base = *Url::Parse("http://h/a");
    // A reference starting with // takes only the scheme from the base.
    EXPECT_EQ(base.Resolve("//o/青")->String(), "http://o/%E9%9D%92");
}

TEST(Url, RefusesWhatIsNotAnHttpAddress) {
    for (std::string text : {"", "not a url", "ftp://h/file", "file:///etc/passwd",
                             "http://h/a\r\nInjected: 1", "http://", "music.163.com/song"}) {
        auto url = Url::Parse(text);
        EXPECT_FALSE(url.has_value()) << text;
    }
    EXPECT_THAT(Url::Parse("http://h/\x01").error().Text(),
                ::testing::HasSubstr("invalid control character"));
}

TEST(Url, ResolvesReferencesAndRewritesQueries) {
    const Url base = *Url::Parse("http://h/a/b?x=1");
    // "c" replaces the last segment, b, and the base's query is not carried over.
    EXPECT_EQ(base.Resolve("c")->String(), "http://h/a/c");
    EXPECT_EQ(base.Resolve("/root?y=2")->String(), "http://h/root?y=2");
    EXPECT_EQ(base.Resolve("https://other/z")->String(), "https://other/z");
    EXPECT_FALSE(base.Resolve("ftp://other/z").has_value());

    Url copy = base;
    ASSERT_TRUE(copy.SetRawQuery("a=1&b=2").has_value());
    EXPECT_EQ(copy.String(), "http://h/a/b?a=1&b=2");
    EXPECT_EQ(base.RawQuery(), "x=1");
    ASSERT_TRUE(copy.SetRawQuery("").has_value());
    // An empty query takes the question mark away too.
    EXPECT_EQ(copy.String(), "http://h/a/b");
}

}  // namespace
}  // namespace kite
