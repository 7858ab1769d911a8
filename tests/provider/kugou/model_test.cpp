#include "provider/kugou/model.h"

#include <gtest/gtest.h>
#include <openssl/evp.h>

#include "provider/kugou/api.h"

namespace tunegrab::provider::kugou {
namespace {

TEST(KugouSongAddress, KeyIsTheMd5OfHashAndSuffix) {
    const std::string text = "ABC123kgcloudv2";
    unsigned char digest[16];
    unsigned int size = 0;
    EVP_Digest(text.data(), text.size(), digest, &size, EVP_md5(), nullptr);
    std::string expected;
    for (unsigned char byte : digest) expected += fmt::format("{:02x}", byte);
    const kite::Value query = SongURLQuery(Settings{}, "ABC123");
    EXPECT_EQ(query.Get("key"), expected);
    EXPECT_EQ(query.Get("hash"), "ABC123");
}

TEST(KugouResolve, FileNameAndExtension) {
    const Track track = TrackOf({"Singer - Title", "mp3", "H", "", "", 0});
    EXPECT_EQ(track.FileName, "Singer - Title.mp3");
    EXPECT_EQ(track.Provider, Service::Kugou);
    EXPECT_EQ(TrackOf({" A/B ", "m4a", "H", "", "", 0}).FileName, "AB .m4a");
}

}  // namespace
}  // namespace tunegrab::provider::kugou
