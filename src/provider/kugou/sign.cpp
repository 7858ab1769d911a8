#include "provider/kugou/sign.h"

#include <algorithm>
#include <chrono>
#include <vector>

#include "utils/digest.h"

namespace tunegrab::provider::kugou {

std::string NowMilliseconds() {
    return std::to_string(std::chrono::duration_cast<std::chrono::milliseconds>(
                              std::chrono::system_clock::now().time_since_epoch())
                              .count());
}

std::string ShareSignature(std::string_view query, std::string_view body, std::string_view salt) {
    std::vector<std::string_view> pairs;
    while (!query.empty()) {
        const std::size_t amp = query.find('&');
        if (amp != 0) pairs.push_back(query.substr(0, amp));
        if (amp == std::string_view::npos) break;
        query.remove_prefix(amp + 1);
    }
    std::ranges::sort(pairs);
    std::string text(salt);
    for (const std::string_view pair : pairs) text += pair;
    text += body;
    text += salt;
    return utils::Md5Hex(text);
}

}  // namespace tunegrab::provider::kugou
