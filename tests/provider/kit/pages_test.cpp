// A list read page by page ends where its pages end, whatever total the
// service names.
#include "provider/kit/pages.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

namespace tunegrab::provider::kit {
namespace {

using Pages = std::vector<std::vector<std::string>>;

// Checks the number of fetches as well as the items, since a needless extra fetch whose page is
// dropped would not show in the list.
TEST(EveryPage, EndsWhereThePagesEnd) {
    struct Case {
        const char* what;
        Pages pages;  // page n is pages[min(n, size - 1)]
        std::int64_t total;
        std::vector<std::string> list;
        int asked;
    };
    // A page with anything new on it is kept whole, so b stands twice in the fifth row. One with
    // nothing new ends the list and is dropped, like the third fetch there.
    for (const Case& c : std::vector<Case>{
             {"the total reached", {{"a", "b"}, {"c"}, {"x"}}, 3, {"a", "b", "c"}, 2},
             {"an empty page", {{"a"}, {}}, 100, {"a"}, 2},
             {"the same page for every offset", {{"a", "b"}}, 1'000'000'000, {"a", "b"}, 2},
             {"two pages in turn", {{"a"}, {"b"}, {"a"}, {"b"}}, 1'000'000'000, {"a", "b"}, 3},
             {"a page with one song new",
              {{"a", "b"}, {"b", "c"}, {"c"}},
              10,
              {"a", "b", "b", "c"},
              3},
             {"the most pages",
              {{"a"}, {"b"}, {"c"}, {"d"}, {"e"}, {"f"}},
              100,
              {"a", "b", "c", "d", "e"},
              5},
         }) {
        int asked = 0;
        // At most 5 pages are fetched: the last row has six, and f is never asked for.
        auto list =
            EveryPage<std::string>(5, [&](int page, std::size_t) -> Outcome<Page<std::string>> {
                ++asked;
                // Pages count from 0. With one page listed, page 1 reads index min(1, 0) = 0, the
                // same page again, instead of running past the end.
                return Page<std::string>{c.pages[std::min<std::size_t>(page, c.pages.size() - 1)],
                                         c.total};
            });
        ASSERT_TRUE(list.has_value()) << c.what;
        EXPECT_EQ(*list, c.list) << c.what;
        EXPECT_EQ(asked, c.asked) << c.what;
    }
}

}  // namespace
}  // namespace tunegrab::provider::kit
