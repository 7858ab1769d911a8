/*
 * Checks case folding that leaves non-ASCII bytes alone, and the matching of host names against
 * domains.
 */
#include "utils/ascii.h"

#include <gtest/gtest.h>

namespace tunegrab::utils {
namespace {

TEST(Ascii, CaseChangesOnlyAsciiLetters) {
    EXPECT_EQ(AsciiLower("MUSIC_U Ä-163.COM"), "music_u Ä-163.com");
    EXPECT_EQ(AsciiUpper("music_u ä"), "MUSIC_U ä");
    EXPECT_TRUE(EqualFoldAscii("Music_U", "MUSIC_u"));
    EXPECT_FALSE(EqualFoldAscii("MUSIC_U", "MUSIC_U "));
    // The two letters differ only in case, but outside ASCII, so they count as different.
    EXPECT_FALSE(EqualFoldAscii("Ä", "ä"));
}

TEST(Ascii, InDomainMatchesTheDomainAndItsSubdomainsOnly) {
    struct Case {
        const char* host;
        const char* domain;
        bool in;
    };
    // A suffix counts only where a label begins, so bad163.com is not in 163.com. A leading dot
    // and letter case in the domain make no difference, and a domain with no name in it matches
    // nothing.
    for (const Case& c : std::vector<Case>{
             {"music.163.com", "music.163.com", true},
             {"music.163.com", ".163.com", true},
             {"interface.music.163.com", "163.COM", true},
             {"bad163.com", "163.com", false},
             {"163.com", "music.163.com", false},
             {"m701.music.126.net", "163.com", false},
             {"example.com", "", false},
             {"example.com", ".", false},
         }) {
        EXPECT_EQ(InDomain(c.host, c.domain), c.in) << c.host << " in " << c.domain;
    }
}

}  // namespace
}  // namespace tunegrab::utils
