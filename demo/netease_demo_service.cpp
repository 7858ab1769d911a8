// A fake NetEase service on loopback for trying tunegrab offline: an album
// of four tracks with a cover and lyrics, served slowly enough to watch the
// progress bars. Prints the environment that points tunegrab at it, one
// NAME=VALUE a line, then the album's address, and serves until standard
// input closes.
//
// With "--tags FILE" it prints instead what a music library reads of a
// saved track: its tags, its cover and its lyrics.
#include <taglib/attachedpictureframe.h>
#include <taglib/id3v2tag.h>
#include <taglib/mpegfile.h>
#include <taglib/unsynchronizedlyricsframe.h>

#include <cstdio>
#include <iostream>
#include <string>

#include "support/audio.h"
#include "support/fake_netease.h"
#include "support/fake_service.h"

namespace {

using nlohmann::json;
namespace testing = tunegrab::testing;

int PrintTags(const char* path) {
    TagLib::MPEG::File file(path);
    TagLib::ID3v2::Tag* tag = file.ID3v2Tag();
    if (!file.isValid() || tag == nullptr) {
        std::fprintf(stderr, "%s: no tags\n", path);
        return 1;
    }
    const auto text = [](const TagLib::String& value) { return value.to8Bit(true); };
    std::printf("title    %s\nartist   %s\nalbum    %s\ntrack    %u\nyear     %u\n",
                text(tag->title()).c_str(), text(tag->artist()).c_str(), text(tag->album()).c_str(),
                tag->track(), tag->year());
    const auto& frames = tag->frameListMap();
    if (frames.contains("APIC")) {
        const auto* cover =
            dynamic_cast<const TagLib::ID3v2::AttachedPictureFrame*>(frames["APIC"].front());
        if (cover != nullptr) {
            std::printf("cover    %s, %u bytes\n", text(cover->mimeType()).c_str(),
                        cover->picture().size());
        }
    }
    if (frames.contains("USLT")) {
        std::printf("lyrics   %s\n", text(frames["USLT"].front()->toString()).c_str());
    }
    return 0;
}

}  // namespace

int main(int argc, char** argv) {
    if (argc == 3 && std::string(argv[1]) == "--tags") return PrintTags(argv[2]);

    testing::FakeNetease netease;
    testing::FakeService media;
    const char* names[] = {"Morning Light", "Open Road", "Paper Boats", "Last Train Home"};
    // An 8 kbit/s silent track of this many seconds is about as many KB:
    // long enough that the bars have something to show.
    constexpr int kSeconds[] = {3000, 3500, 4000, 4500};
    json songs = json::array();
    json addresses = json::array();
    std::map<std::int64_t, json> by_id;
    for (int i = 0; i < 4; ++i) {
        const std::int64_t id = 100 + i;
        json song = testing::NeteaseSong(id, names[i], {"The Demo Band"});
        song["al"] = {{"id", 2024},
                      {"name", "Demo Album: Offline Edition"},
                      {"picUrl", media.Url("/cover.jpg")}};
        song["no"] = i + 1;
        song["publishTime"] = 1703116800000;  // 2023-12-21
        song["dt"] = kSeconds[i] * 1000;
        songs.push_back(song);
        by_id[id] = song;
        addresses.push_back({{"id", id},
                             {"code", 200},
                             {"url", media.Url("/track/" + std::to_string(id) + ".mp3")}});
    }
    media.Route("GET", R"(/track/(\d+)\.mp3)",
                [&](const httplib::Request& q, httplib::Response& r) {
                    const int i = std::stoi(q.matches[1]) - 100;
                    if (i < 0 || i >= 4) {
                        r.status = 404;
                        return;
                    }
                    testing::ServePaced(r, testing::AudioOf(names[i], "mp3", kSeconds[i]), 1 << 20);
                });
    media.Route("GET", "/cover.jpg", [](const httplib::Request&, httplib::Response& r) {
        r.set_content(std::string("\xFF\xD8\xFF\xE0 a demo cover", 18), "image/jpeg");
    });
    netease.SetSongs(by_id);
    netease.SetAnswer(
        "/weapi/v1/album/2024",
        json{{"code", 200}, {"album", {{"name", "Demo Album: Offline Edition"}}}, {"songs", songs}}
            .dump());
    netease.SetAnswer("/weapi/song/enhance/player/url",
                      json{{"code", 200}, {"data", addresses}}.dump());
    netease.SetAnswer(
        "/weapi/song/lyric",
        json{{"code", 200}, {"lrc", {{"version", 1}, {"lyric", "[00:01.00]la la, a demo song"}}}}
            .dump());

    for (const auto& [name, value] : netease.Environment()) {
        std::printf("%s=%s\n", name.c_str(), value.c_str());
    }
    // A session of the fake's, as a browser's would be imported.
    std::printf("TUNEGRAB_NETEASE_COOKIE=demo-session\n");
    std::printf("https://%s/#/album?id=2024\n", netease.Host().c_str());
    std::fflush(stdout);
    std::string ignored;
    while (std::getline(std::cin, ignored)) {
    }
    return 0;
}
