// Turns a music address into the request object of its service.
#pragma once

#include <memory>
#include <string_view>

#include "provider/provider.h"
#include "utils/error.h"

namespace tunegrab::handler {

using MusicRequestResult = Result<std::unique_ptr<provider::MusicRequest>>;

// Finds the leftmost web host of the five services anywhere in the address
// (at one position the hosts are tried NetEase, QQ Music, Migu, Kugou, Kuwo)
// and hands the whole address to that service's parser.
MusicRequestResult Parse(std::string_view address);

MusicRequestResult parseNetEase(std::string_view address);
MusicRequestResult parseQQ(std::string_view address);
MusicRequestResult parseMigu(std::string_view address);
MusicRequestResult parseKugou(std::string_view address);
MusicRequestResult parseKuwo(std::string_view address);

}  // namespace tunegrab::handler
