// The settings file the game reads at start-up: the stage colour and the face colour of
// drop-shadow titles, from the palette.

#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <iterator>
#include <nlohmann/json.hpp>
#include <string>

namespace {

TEST(SettingsFile, HoldsThePaletteColours) {
    std::ifstream f(std::filesystem::path(QUILLOW_TEST_ASSET_DIR) / "settings.json");
    ASSERT_TRUE(f);
    const std::string text((std::istreambuf_iterator<char>(f)), std::istreambuf_iterator<char>());
    const auto json = nlohmann::json::parse(text, nullptr, false);
    ASSERT_TRUE(json.is_object());
    struct Expected {
        const char* key;
        int r, g, b;
    } colours[] = {
        {"bgColour", 0x3b, 0x1e, 0x6e},            // deep violet stage
        {"shadowedTextColour", 0xff, 0xd2, 0x3f},  // sunshine yellow titles
    };
    for (const Expected& c : colours) {
        SCOPED_TRACE(c.key);
        ASSERT_TRUE(json.contains(c.key));
        const auto& v = json[c.key];
        ASSERT_TRUE(v["r"].is_number_integer() && v["g"].is_number_integer() && v["b"].is_number_integer());
        EXPECT_EQ(v["r"].get<int>(), c.r);
        EXPECT_EQ(v["g"].get<int>(), c.g);
        EXPECT_EQ(v["b"].get<int>(), c.b);
    }
}

}  // namespace
