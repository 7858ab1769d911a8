#include "provider/migu/model.h"

#include <gtest/gtest.h>

#include "provider/migu/api.h"

namespace tunegrab::provider::migu {
namespace {

TEST(MiguResolve, SingersSeparatedByBlanks) {
    Song song;
    song.Singer = "A|B";
    song.SongName = " Name ";
    EXPECT_EQ(TrackOf(song).FileName, "A B - Name.mp3");
    song.Singer = "C/D";
    EXPECT_EQ(TrackOf(song).FileName, "CD - Name.mp3");
    EXPECT_EQ(TrackOf(song).Provider, Service::Migu);
}

TEST(MiguListenAddress, FiveParametersFromTheSong) {
    Song song;
    song.AlbumId = "a";
    song.ContentId = "c";
    song.CopyrightId = "r";
    song.ResourceType = "2";
    EXPECT_EQ(ListenQuery(song).String(),
              "albumId=a&contentId=c&copyrightId=r&lowerQualityContentId=c&resourceType=2");
}

}  // namespace
}  // namespace tunegrab::provider::migu
