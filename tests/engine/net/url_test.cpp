// Form bodies and queries: what formEncode writes, formDecode reads back, and a malformed
// escape is refused rather than guessed at.

#include "engine/net/url.hpp"

#include <gtest/gtest.h>

using engine::formDecode;
using engine::formEncode;
using Pairs = std::vector<std::pair<std::string, std::string>>;

TEST(FormDecode, ReadsWhatFormEncodeWritesAndWhatBrowsersSend) {
    const Pairs pairs{{"access_token", "DN9x"}, {"state", "a b&c=d"}, {"name", "Zoë"}, {"empty", ""}};
    EXPECT_EQ(formDecode(formEncode(pairs)), pairs);
    struct Case {
        const char* text;
        Pairs pairs;
    };
    const Case cases[] = {
        {"q=SELECT+1&x=%27a%27", {{"q", "SELECT 1"}, {"x", "'a'"}}},
        {"q=uid=me()", {{"q", "uid=me()"}}},  // a value keeps every "=" after the first
        {"flag&&v=1", {{"flag", ""}, {"v", "1"}}},
        {"", {}},
    };
    for (const auto& c : cases) EXPECT_EQ(formDecode(c.text), c.pairs) << c.text;
    for (const char* bad : {"a=%4", "a=%zz", "%=1", "a=1&b=%G0"}) EXPECT_FALSE(formDecode(bad)) << bad;
}
