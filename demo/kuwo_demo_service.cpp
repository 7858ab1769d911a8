// A fake Kuwo service on loopback for trying tunegrab offline: an album of a
// few tracks, served slowly enough to watch the progress bars. Prints its
// "host:port" on the first line, then serves until standard input closes.
#include <cstdio>
#include <iostream>
#include <string>

#include "support/fake_kuwo.h"

int main() {
    tunegrab::testing::FakeKuwo kuwo;
    std::vector<tunegrab::testing::FakeTrack> tracks;
    const char* names[] = {"Morning Light", "Open Road", "Paper Boats", "Last Train Home"};
    for (int i = 0; i < 4; ++i) {
        tracks.push_back(
            {100 + i, names[i], "The Demo Band",
             std::string(static_cast<std::size_t>(3 + i) << 20, static_cast<char>('a' + i)),
             tunegrab::testing::FakeTrack::Media::kPaced});
    }
    kuwo.SetAlbum("Demo Album: Offline Edition", tracks);
    kuwo.SetSong(tracks.front());
    kuwo.SetPlaylist("Demo Playlist", tracks);
    kuwo.SetArtist("The Demo Band", tracks);
    std::printf("%s\n", kuwo.Host().c_str());
    std::fflush(stdout);
    std::string ignored;
    while (std::getline(std::cin, ignored)) {
    }
    return 0;
}
