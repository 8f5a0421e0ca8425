// The engine's font table finds every face the game names among our font files.

#include <gtest/gtest.h>

#include <filesystem>

#include "engine/display/fonts.hpp"

namespace {

TEST(FontTable, EveryNameTheGameUsesFindsItsFile) {
    engine::Fonts fonts(std::filesystem::path(QUILLOW_TEST_ASSET_DIR).parent_path());
    // The game's name need not resemble the file's: "digital display tfb" has to lead to
    // DSEG7Classic-Bold.ttf.
    struct Case {
        const char* name;
        const char* file;
    } cases[] = {
        {"Russo One", "RussoOne-Regular.woff"},
        {"Wendy One", "WendyOne-Regular.woff"},
        {"Londrina Solid", "LondrinaSolid-Regular.woff"},
        {"digital display tfb", "DSEG7Classic-Bold.ttf"},
    };
    for (const Case& c : cases) {
        const auto file = fonts.fileFor(c.name);
        // Stops the test here, because the next check dereferences file.
        ASSERT_TRUE(file) << c.name;
        EXPECT_EQ(file->filename(), c.file) << c.name;
        // Opening at 24 also catches a name that maps to a file that cannot be loaded.
        EXPECT_NE(fonts.open(c.name, 24), nullptr) << c.name;
    }
}

}  // namespace
