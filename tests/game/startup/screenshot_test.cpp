// Coarse facts of what the start-up screens draw: never pixel-exact.

#include <gtest/gtest.h>

#include <cstdint>
#include <set>

#include "engine/display/bitmap.hpp"
#include "tests/fixtures/game_rig.hpp"

using fixtures::GameRig;

namespace {

// Compares the sizes first, so that no row is read beyond the smaller picture, and then every
// pixel.
bool same(const engine::Bitmap& a, const engine::Bitmap& b) {
    if (a.width() != b.width() || a.height() != b.height()) return false;
    for (int y = 0; y < a.height(); ++y) {
        for (int x = 0; x < a.width(); ++x) {
            if (a.row(y)[x] != b.row(y)[x]) return false;
        }
    }
    return true;
}

// Samples every fourth pixel in both directions, one in sixteen, so the result is a lower bound of
// the colours in the picture.
size_t distinctColours(const engine::Bitmap& b) {
    std::set<uint32_t> seen;
    for (int y = 0; y < b.height(); y += 4) {
        for (int x = 0; x < b.width(); x += 4) seen.insert(b.row(y)[x]);
    }
    return seen.size();
}

}  // namespace

TEST(StartUpScreens, TheSplashIsDrawnAndStandsStill) {
    GameRig rig;
    rig.start();
    // The captures are taken at 100 and 400 ms, both within the half second that the splash stays
    // without network.
    rig.headless().advance(100);
    const auto early = rig.headless().capture();
    rig.headless().advance(300);
    ASSERT_EQ(rig.currentScene(), "splashScreen");
    const auto later = rig.headless().capture();
    ASSERT_TRUE(early && later);
    EXPECT_GT(distinctColours(*early), 50u);  // logo, maker block and fans, not a flat stage
    EXPECT_TRUE(same(*early, *later));
}

TEST(StartUpScreens, TheHomeBackgroundTurns) {
    GameRig rig;
    rig.start();
    ASSERT_TRUE(rig.runUntilScene("homeScreen", 3000));
    const auto first = rig.headless().capture();
    // The fans need 120 seconds for a full turn, so 2000 ms move them by 6 degrees, enough to
    // change the picture.
    rig.headless().advance(2000);
    const auto second = rig.headless().capture();
    ASSERT_TRUE(first && second);
    EXPECT_FALSE(same(*first, *second));
}
