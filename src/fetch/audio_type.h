// The audio types that services serve tracks as, read from a file name or
// an address, and a track's name made to follow the type it holds.
#pragma once

#include <string>
#include <string_view>

namespace tunegrab::fetch {

// The file name with the extension of the type an address answer names
// ("flac"), where that is one of the audio types services serve; the name
// as it is otherwise.
std::string WithExtension(const std::string& file_name, std::string_view type);

// The audio type of the file an address names, from its extension ("m4a"
// for ".../C400x.m4a?guid=1"), lower-cased; empty where it names none of
// the types services serve.
std::string AudioTypeOf(std::string_view address);

}  // namespace tunegrab::fetch
