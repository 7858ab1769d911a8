/*
 * Checks the conversion between JSON text and plain structs, and the limits on parsing. Two sample
 * records list their JSON keys in JsonFields; DecodeJson fills such a record from text, while
 * EncodeJson turns one into a JSON value that WriteJson or WriteJsonUnescaped prints. The parser
 * tests call ParseJson and ParseJsonValues directly, because there the outcome depends on syntax,
 * size, nesting and counts instead of field types.
 */
#include "utils/json_record.h"

#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <optional>

namespace tunegrab::utils {
namespace {

struct Artist {
    std::string Name;
    std::int64_t Id = 0;

    // Argument-dependent lookup finds this friend: the std::type_identity argument brings Artist
    // into the search without needing an Artist object.
    friend constexpr auto JsonFields(std::type_identity<Artist>) {
        return std::tuple{JsonField("name", &Artist::Name), JsonField("id", &Artist::Id)};
    }
};

struct Album {
    std::string PicURL;
    std::int64_t Size = 0;
    std::int32_t Track = 0;
    bool Paid = false;
    double Score = 0;
    std::vector<Artist> Artists;
    std::vector<std::optional<Artist>> Songs;
    std::optional<Artist> Owner;
    std::string Note;

    friend constexpr auto JsonFields(std::type_identity<Album>) {
        // The order here is the order of the written members, and these keys, not the member
        // names, are what the text is matched against.
        return std::tuple{
            JsonField("picURL", &Album::PicURL),      JsonField("size", &Album::Size),
            JsonField("track", &Album::Track),        JsonField("paid", &Album::Paid),
            JsonField("score", &Album::Score),        JsonField("artists", &Album::Artists),
            JsonField("songs", &Album::Songs),        JsonField("owner", &Album::Owner),
            JsonFieldOmitEmpty("note", &Album::Note),
        };
    }
};

// EXPECT_TRUE records a failure but does not return, so the caller still gets the album in
// whatever state decoding left it.
Album Decoded(std::string_view text) {
    Album album;
    auto outcome = DecodeJson(text, album);
    EXPECT_TRUE(outcome.has_value()) << text << ": " << outcome.error().Text();
    return album;
}

TEST(DecodeJson, ExactKeyFirstThenAsciiCaseInsensitive) {
    EXPECT_EQ(Decoded(R"({"picUrl": "b", "picURL": "a"})").PicURL, "a");
    EXPECT_EQ(Decoded(R"({"picUrl": "b"})").PicURL, "b");
    EXPECT_EQ(Decoded(R"({"PICURL": "c"})").PicURL, "c");
    // The extra "2" makes this an unknown key: matching ignores case but still needs the whole
    // key.
    EXPECT_EQ(Decoded(R"({"picurl2": "d"})").PicURL, "");
}

TEST(DecodeJson, MissingNullAndUnknownMembersLeaveFieldsAlone) {
    Album album;
    // These differ from the defaults, so a field reset by null or by a missing member would show.
    album.PicURL = "kept";
    album.Size = 7;
    ASSERT_TRUE(
        DecodeJson(R"({"picURL": null, "other": [1, {"x": 2}], "paid": true})", album).has_value());
    EXPECT_EQ(album.PicURL, "kept");
    EXPECT_EQ(album.Size, 7);
    EXPECT_TRUE(album.Paid);
}

TEST(DecodeJson, ListsFillInOrderAndNullElementsStayEmpty) {
    const Album album = Decoded(
        R"({"artists": [{"name": "a", "id": 1}, {"NAME": "b", "ID": 2}],
            "songs": [null, {"name": "s"}], "owner": {"id": 9}})");
    ASSERT_EQ(album.Artists.size(), 2u);
    EXPECT_EQ(album.Artists[0].Name, "a");
    EXPECT_EQ(album.Artists[1].Id, 2);
    // The null still takes a slot, so "s" stays at index 1.
    ASSERT_EQ(album.Songs.size(), 2u);
    EXPECT_FALSE(album.Songs[0].has_value());
    EXPECT_EQ(album.Songs[1]->Name, "s");
    ASSERT_TRUE(album.Owner.has_value());
    EXPECT_EQ(album.Owner->Id, 9);
}

TEST(DecodeJson, IntegersAreSigned64BitExactly) {
    EXPECT_EQ(Decoded(R"({"size": -9223372036854775808})").Size,
              std::numeric_limits<std::int64_t>::min());
    // A detour through double, which holds every integer exactly only up to 2^53, would round this
    // value.
    EXPECT_EQ(Decoded(R"({"size": 9223372036854775807})").Size,
              std::numeric_limits<std::int64_t>::max());
    EXPECT_EQ(Decoded(R"({"score": 3})").Score, 3.0);
}

TEST(DecodeJson, WrongValuesFailNamingTheField) {
    struct Case {
        std::string text;
        std::string field;
    };
    // The out-of-range rows sit one step past a limit: 2147483648 is the 32-bit maximum plus one.
    // 1e3 is refused for an integer although it equals 1000. Nested failures carry a path with
    // zero-based indexes, so the second artist is artists[1]. A top-level array has no field to
    // name, so that row expects the message itself.
    const std::vector<Case> cases = {
        {R"({"picURL": 5})", R"(field "picURL")"},
        {R"({"size": "5"})", R"(field "size")"},
        {R"({"size": 1.5})", R"(field "size")"},
        {R"({"size": 1e3})", R"(field "size")"},
        {R"({"size": 9223372036854775808})", R"(field "size")"},
        {R"({"size": -9223372036854775809})", R"(field "size")"},
        {R"({"track": 2147483648})", R"(field "track")"},
        {R"({"paid": 1})", R"(field "paid")"},
        {R"({"score": "high"})", R"(field "score")"},
        {R"({"artists": {}})", R"(field "artists")"},
        {R"({"artists": [{"id": 1}, {"id": "2"}]})", R"(field "artists[1].id")"},
        {R"({"owner": []})", R"(field "owner")"},
        {R"([])", "json: cannot decode array as object"},
    };
    for (const Case& c : cases) {
        Album album;
        auto outcome = DecodeJson(c.text, album);
        ASSERT_FALSE(outcome.has_value()) << c.text;
        EXPECT_THAT(outcome.error().Text(), ::testing::HasSubstr(c.field)) << c.text;
    }
}

TEST(DecodeJson, KeepsWhatItCouldDecodeAndReportsTheFirstFailure) {
    Album album;
    // Two members are bad. Decoding goes on past both, since paid is still set, but the error
    // names size, the earlier one.
    auto outcome = DecodeJson(R"({"picURL": "p", "size": "x", "track": "y", "paid": true})", album);
    ASSERT_FALSE(outcome.has_value());
    EXPECT_THAT(outcome.error().Text(), ::testing::HasSubstr(R"(field "size")"));
    EXPECT_EQ(album.PicURL, "p");
    EXPECT_TRUE(album.Paid);
}

TEST(DecodeJson, ReadsOnlyTheFirstValue) {
    EXPECT_EQ(Decoded(R"({"picURL": "x"} and more {)").PicURL, "x");

    Album album;
    EXPECT_FALSE(DecodeJson("", album).has_value());
    EXPECT_FALSE(DecodeJson(R"({"picURL": )", album).has_value());
    EXPECT_TRUE(DecodeJson("null", album).has_value());
}

TEST(DecodeJson, InvalidUtf8BecomesReplacementCharacters) {
    // 0xFF never occurs in UTF-8, and 0xC3 needs a continuation byte but meets the closing quote,
    // so each becomes its own U+FFFD.
    EXPECT_EQ(Decoded("{\"picURL\": \"a\xFF\xC3\"}").PicURL, "a\uFFFD\uFFFD");
    EXPECT_EQ(Decoded(R"({"picURL": "\u9752\u82b1"})").PicURL, "青花");
}

// A few megabytes of "{}," or "[[[[" would decode into gigabytes; answers
// past the bounds fail, and the largest real ones stay inside them.
TEST(ParseJson, BoundsWhatADocumentMayCost) {
    struct Case {
        std::string what;
        std::string text;
        std::string error;  // empty: parses
        JsonBounds bounds = {};
    };
    const auto repeated = [](std::string_view part, std::size_t times) {
        std::string text;
        text.reserve(part.size() * times);
        for (std::size_t i = 0; i < times; ++i) text += part;
        return text;
    };
    // 50,000 songs in one list.
    std::string album = "{\"musicList\":[";
    const std::string song = "{\"rid\":1,\"name\":\"x\"},";
    album += repeated(song, 50'000);
    // Each song ends in a comma; overwriting the last one closes the list without a trailing
    // comma.
    album.back() = ']';
    album += '}';
    // Members count as they are read, so one key repeated 200,001 times still goes over. Lists
    // count as values along with their contents: [[0,0],[0,0],0] is 1 + 2 + 5 = 8, over 6, and
    // [[0,0],[0,0]] is 1 + 2 + 4 = 7, exactly at its bound.
    for (const Case& c : std::vector<Case>{
             {"a 50,000-song album", album, ""},
             {"nesting", repeated("[", 257) + repeated("]", 257), "nested deeper than 256"},
             {"nesting at the bound", repeated("[", 256) + repeated("]", 256), ""},
             {"empty objects", "[" + repeated("{},", 300'000) + "{}]",
              "more than 200000 elements in one list or object"},
             {"members", "{" + repeated("\"a\":0,", 200'001) + "\"b\":0}",
              "more than 200000 elements in one list or object"},
             {"values in all", "[[0,0],[0,0],0]", "more than 6 values", {.values = 6}},
             {"values at the bound", "[[0,0],[0,0]]", "", {.values = 7}},
         }) {
        auto parsed = ParseJson(c.text, c.bounds);
        if (c.error.empty()) {
            EXPECT_TRUE(parsed.has_value()) << c.what << ": " << parsed.error().Text();
        } else {
            ASSERT_FALSE(parsed.has_value()) << c.what;
            EXPECT_EQ(parsed.error().Text(), "json: answer too large to decode: " + c.error)
                << c.what;
        }
    }
}

TEST(ParseJsonValues, ReadsEveryValueInTurnAndNamesTheBrokenOne) {
    auto values = ParseJsonValues(" {\"a\": 1}\n\n[2]\n\n3 ");
    ASSERT_TRUE(values.has_value());
    EXPECT_EQ(values->size(), 3u);
    EXPECT_EQ((*values)[1], nlohmann::json::array({2}));
    // No values at all is a valid result here, whereas DecodeJson fails on empty text.
    EXPECT_TRUE(ParseJsonValues("").value().empty());
    auto broken = ParseJsonValues("{} {\"a\": ");
    ASSERT_FALSE(broken.has_value());
    EXPECT_THAT(broken.error().Text(), ::testing::StartsWith("value 2: json: "));

    // A value beyond its bound in bytes is named as that, not as cut off.
    JsonBounds bounds;
    bounds.bytes = 64 * 1024;
    // The string is closed and well formed, with 1,048,576 characters against a bound of 65,536
    // bytes, so only its size can be the complaint.
    const std::string long_value = "{} \"" + std::string(1 << 20, 'x') + "\" {}";
    auto too_long = ParseJsonValues(long_value, bounds);
    ASSERT_FALSE(too_long.has_value());
    EXPECT_EQ(too_long.error().Text(), "value 2: larger than 65536 bytes");
}

TEST(EncodeJson, WritesFieldsInOrder) {
    Album album;
    album.PicURL = "<a&b>";
    album.Artists = {{"周", 1}};
    auto json = EncodeJson(album);
    ASSERT_TRUE(json.has_value());
    EXPECT_EQ(WriteJson(*json, -1),
              R"({"picURL":"\u003ca\u0026b\u003e","size":0,"track":0,"paid":false,"score":0.0,)"
              R"("artists":[{"name":"周","id":1}],"songs":null,"owner":null})");
    EXPECT_EQ(WriteJsonUnescaped(*json, -1).substr(0, 20), R"({"picURL":"<a&b>","s)");

    album.Note = "shown when set";
    // The last member is note, so the encoded object keeps field order; sorted keys would put
    // track last.
    EXPECT_EQ((*EncodeJson(album)).back(), "shown when set");
}

TEST(EncodeJson, IndentsWithTheGivenWidth) {
    Artist artist{"a", 1};
    EXPECT_EQ(WriteJson(*EncodeJson(artist), 4), "{\n    \"name\": \"a\",\n    \"id\": 1\n}");
}

}  // namespace
}  // namespace tunegrab::utils
