// Turns a music address into the request object of its service.
#pragma once

#include <memory>
#include <string_view>

#include "conf/settings.h"
#include "provider/provider.h"
#include "utils/error.h"

namespace tunegrab::handler {

using MusicRequestResult = Result<std::unique_ptr<provider::MusicRequest>>;

// Finds the leftmost web host of the five services anywhere in the address
// (at one position the hosts are tried NetEase, QQ Music, Migu, Kugou, Kuwo)
// and hands the whole address to that service's recogniser.
MusicRequestResult Parse(const conf::Settings& settings, std::string_view address);

}  // namespace tunegrab::handler
