#include "provider/kuwo/model.h"

#include <gtest/gtest.h>


namespace tunegrab::provider::kuwo {
namespace {

TEST(KuwoResolve, NamesTheFileAfterArtistAndTitle) {
    struct Case {
        std::string artist, name, file;
    };
    for (const Case& c : std::vector<Case>{{"Jay", "Qing Hua Ci", "Jay - Qing Hua Ci.mp3"},
                                           {" Jay ", "A/B: C?", "Jay  - AB C.mp3"},
                                           {"周杰伦", "晴天", "周杰伦 - 晴天.mp3"}}) {
        const MP3 track = resolve({"", 1, c.name, c.artist, false});
        EXPECT_EQ(track.FileName, c.file);
        EXPECT_TRUE(track.Playable);
        EXPECT_EQ(track.Provider, Service::Kuwo);
    }
}

}  // namespace
}  // namespace tunegrab::provider::kuwo
