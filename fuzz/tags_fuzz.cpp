// Any names as tags, into each type of file: writing never fails on what a
// service calls its songs, and the file stays the audio it was. And any
// bytes as a downloaded file of each type: measured or refused; and as a
// body streaming in: tagged at its head, the rest as it came, or all of it
// passed on untouched.
#include <unistd.h>

#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <string>

#include "fuzz/fuzz_input.h"
#include "media/audio_file.h"
#include "media/head_tags.h"
#include "support/audio.h"

using namespace tunegrab;

namespace {

std::string* TheDirectory = nullptr;

// The input's pieces between NUL bytes, in turn: title, album, artists.
media::Tags TagsOf(std::string_view text) {
    media::Tags tags;
    std::size_t piece = 0;
    while (!text.empty()) {
        const std::size_t nul = std::min(text.find('\0'), text.size());
        const std::string part(text.substr(0, nul));
        if (piece == 0) {
            tags.title = part;
        } else if (piece == 1) {
            tags.album = part;
        } else {
            tags.artists.push_back(part);
        }
        ++piece;
        text.remove_prefix(std::min(nul + 1, text.size()));
    }
    tags.lyrics = tags.title;
    return tags;
}

}  // namespace

extern "C" int LLVMFuzzerInitialize(int*, char***) {
    fuzz::QuietLogs();
    char pattern[] = "/tmp/tunegrab-tags-fuzz-XXXXXX";
    if (::mkdtemp(pattern) == nullptr) std::abort();
    TheDirectory = new std::string(pattern);
    // Gone when the run ends, as it does at its time limit.
    std::atexit([] {
        std::error_code ignored;
        std::filesystem::remove_all(*TheDirectory, ignored);
    });
    return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    const std::string_view text = fuzz::Text(data, size);
    for (const char* type : {"mp3", "flac", "m4a", "ogg", "ape", "wav"}) {
        const std::string path = *TheDirectory + "/download." + type;
        std::ofstream(path, std::ios::binary | std::ios::trunc) << text;
        const auto seconds = media::AudioSeconds(path, type);
        FUZZ_CHECK(!seconds || *seconds >= 0);
    }
    // The same bytes as the audio after a head of ours, from any byte on.
    {
        const std::string path = *TheDirectory + "/headed.mp3";
        std::ofstream(path, std::ios::binary | std::ios::trunc) << text;
        const auto from = static_cast<std::int64_t>(size == 0 ? 0 : data[0] % (size + 1));
        const auto seconds = media::AudioSeconds(path, "mp3", from);
        FUZZ_CHECK(!seconds || *seconds >= 0);
    }
    const media::Tags tags = TagsOf(text);
    // Tags written into any body, through the checked stream and, for M4A,
    // past the check of its boxes: the file grows by the tags at most.
    for (const char* type : {"mp3", "flac", "m4a"}) {
        const std::string path = *TheDirectory + "/hostile." + type;
        std::ofstream(path, std::ios::binary | std::ios::trunc) << text;
        (void)media::WriteTags(path, type, tags);
        FUZZ_CHECK(static_cast<std::int64_t>(std::filesystem::file_size(path)) <=
                   static_cast<std::int64_t>(text.size()) + media::TagsBytes(tags));
    }
    const std::size_t chunk = size > 0 ? 1 + data[0] % 64 : 1;
    for (const char* type : {"mp3", "flac"}) {
        media::HeadTagger tagger(type, tags);
        std::string file;
        const media::HeadTagger::Out out = [&file](std::string_view bytes) {
            file.append(bytes);
            return Result<>();
        };
        // Only a body that opens with an ID3v2 tag of no readable size
        // is refused, before any of it reaches the file.
        bool refused = false;
        for (std::size_t at = 0; at < text.size() && !refused; at += chunk) {
            refused = !tagger.Write(text.substr(at, chunk), out).has_value();
        }
        if (refused) {
            FUZZ_CHECK(text.find("ID3") != std::string_view::npos && !tagger.Tagged());
            continue;
        }
        FUZZ_CHECK(tagger.End(out).has_value());
        // Untagged, the file is the body less the ID3v2 tags that opened it;
        // tagged, it ends with what followed the body's own head.
        if (!tagger.Tagged()) FUZZ_CHECK(text.ends_with(file));
        if (tagger.Tagged() && std::string_view(type) == "mp3") {
            FUZZ_CHECK(file.starts_with("ID3"));
        }
    }
    for (const char* type : {"mp3", "flac", "m4a"}) {
        const std::string path = *TheDirectory + "/track." + type;
        std::ofstream(path, std::ios::binary | std::ios::trunc) << testing::AudioOf("x", type, 3);
        FUZZ_CHECK(media::WriteTags(path, type, tags).has_value());
        const auto seconds = media::AudioSeconds(path, type);
        FUZZ_CHECK(seconds.has_value() && *seconds >= 2 && *seconds <= 4);
        // An MP3 head of these tags is the tag the tag library wrote, byte
        // for byte (it writes none for no tags at all).
        if (std::string_view(type) == "mp3" &&
            (!tags.title.empty() || !tags.album.empty() || !tags.artists.empty())) {
            const auto head = media::TaggedHead("mp3", {}, tags);
            std::ifstream written(path, std::ios::binary);
            std::string start(head ? head->size() : 0, '\0');
            written.read(start.data(), static_cast<std::streamsize>(start.size()));
            FUZZ_CHECK(head.has_value() && start == *head);
        }
    }
    return 0;
}
