// Screenshots of the bonus screen, the summary and the new-high-score overlay, written under
// the build's screenshots/economy/ for review, with coarse facts checked: the stage is drawn,
// the panels stand where they should, and the chosen power-ups, the tally and the buttons
// show.

#include <gtest/gtest.h>

#include <filesystem>
#include <string>

#include "engine/app/platform.hpp"
#include "game/game.hpp"
#include "game/gameScripts/playerDetails.hpp"
#include "game/screens/bonusScreen.hpp"
#include "game/screens/uiBuilder.hpp"
#include "tests/fixtures/economy_rig.hpp"

using fixtures::EconomyRig;

namespace {

// The folder is made on each call, so a test can run alone or in a fresh build; an existing folder
// is left as it is. Each shot needs its own name, since equal names give the same path:
// "newHighScore" becomes screenshots/economy/newHighScore.png.
std::filesystem::path shotPath(const std::string& name) {
    const std::filesystem::path dir = std::filesystem::path(QUILLOW_TEST_BINARY_DIR) / "screenshots" / "economy";
    std::filesystem::create_directories(dir);
    return dir / (name + ".png");
}

// Holds a reference to the game's metrics, so a Shot must not outlive the rig it was taken from.
struct Shot {
    std::shared_ptr<engine::Bitmap> bitmap;
    const engine::Metrics& m;
    // Takes a point in content units: the origin is subtracted, then the scale applied, and the
    // cast drops the fraction. With an origin of -20 and a scale of 2, x = 10 reads pixel column
    // 60. The range is not checked here, so callers pass points inside the picture.
    engine::Color at(double x, double y) const {
        return bitmap->at(static_cast<int>((x - m.originX) * m.scale), static_cast<int>((y - m.originY) * m.scale));
    }
    // The share of the content box whose pixels pass `test`.
    template <class Test>
    double share(const engine::Bounds& b, Test test) const {
        int hits = 0, all = 0;
        // Samples lie one content unit apart, not one pixel, and 2 units are left out at every
        // side to keep the edges from counting. A box from 0 to 10 is read at 2 to 7.
        for (double y = b.yMin + 2; y < b.yMax - 2; y += 1) {
            for (double x = b.xMin + 2; x < b.xMax - 2; x += 1) {
                hits += test(at(x, y)) ? 1 : 0;
                ++all;
            }
        }
        // A box 4 units wide or high, or less, gives no samples; it counts as 0, which fails the
        // "greater than" checks instead of dividing by zero.
        return all ? static_cast<double>(hits) / all : 0;
    }
};

Shot shoot(EconomyRig& r, const std::string& name) {
    EXPECT_TRUE(r.headless().screenshot(shotPath(name)));
    return {r.headless().capture(), r.game().metrics()};
}

// A device profile of devices/ in English, or the English simulator for "".
engine::DeviceProfile deviceNamed(const char* name) {
    engine::DeviceProfile profile = fixtures::GameRigOptions::englishSimulator();
    if (!*name) return profile;
    const engine::DeviceProfileResult loaded =
        engine::loadDeviceProfile(name, std::filesystem::path(QUILLOW_TEST_SOURCE_DIR) / "devices");
    // The failure is recorded and the simulator's profile stands in, because a fatal assertion
    // cannot return from a function that has a result.
    EXPECT_TRUE(loaded.profile) << loaded.error;
    if (!loaded.profile) return profile;
    profile = *loaded.profile;
    // Both languages are forced to English because the tests look for English words such as
    // "SOLD".
    profile.interfaceLanguage = profile.localeLanguage = "en";
    return profile;
}

// Blue tells the two apart: (255, 200, 60) is goldish and (250, 240, 200) is creamish, while a
// blue from 120 to 160 is neither.
bool goldish(engine::Color c) { return c.r > 200 && c.g > 150 && c.b < 120; }
bool creamish(engine::Color c) { return c.r > 220 && c.g > 200 && c.b > 160; }

}  // namespace

TEST(Screenshots, BonusScreenWithTwoPowerUpsChosen) {
    for (const char* device : {"", "phone-640x1136", "tablet-768x1024"}) {
        SCOPED_TRACE(device);
        EconomyRig r(deviceNamed(device));
        r.profile().numCoins = 60;
        r.enterBonus(1, 0);
        r.advance(600);
        r.bonus().tapPowerUp(game::BonusScreen::kExtraTime);
        r.bonus().tapPowerUp(game::BonusScreen::kScoreBonus);
        r.advance(300);
        const Shot s = shoot(r, std::string("bonusScreen") + (*device ? std::string("-") + device : ""));
        // Gold price boxes under the power-ups, all on the screen.
        for (const auto& p : r.bonus().powerUps()) {
            const engine::Bounds b = p.ui->buyButton->button->contentBounds();
            EXPECT_GT(s.share(b, goldish), 0.25);
            EXPECT_GE(b.xMin, r.game().metrics().leftX);
            EXPECT_LE(b.xMax, r.game().metrics().rightX);
        }
        EXPECT_TRUE(r.shows("SOLD"));
        EXPECT_TRUE(r.shows("25"));
    }
}

TEST(Screenshots, SummaryCountingAndFinished) {
    for (const char* device : {"", "phone-640x1136", "tablet-768x1024"}) {
        SCOPED_TRACE(device);
        const std::string suffix = *device ? std::string("-") + device : "";
        EconomyRig r(deviceNamed(device));
        // Far above this round's 123,456, so that the summary is pictured without a new best.
        r.profile().highScore = 10'000'000;
        const game::BingoCard& card = r.card(3);
        const int64_t entered =
            r.enterSummary({.finalScore = 123456, .timeRemaining = 12500, .bingoCard = &card, .level = 1});
        // Both moments are measured from the entry, so the second shot is at 5000 ms however long
        // the first took.
        r.advanceTo(entered + 1400);
        shoot(r, "gameSummary-counting" + suffix);
        r.advanceTo(entered + 5000);
        const Shot s = shoot(r, "gameSummary-finished" + suffix);
        EXPECT_TRUE(r.shows("NEXT LEVEL"));
        EXPECT_TRUE(r.shows("Round Complete"));
        // The cream rim of the large dialog box near its left edge, in the middle.
        const auto box = r.headless().findNamed("largeDialogBox");
        ASSERT_EQ(box.size(), 1u);
        const double left = box[0].bounds.xMin;
        // Inset by 2 units, the strip gives about 6 columns by 76 rows, 456 samples, of which more
        // than 45 must be cream.
        EXPECT_GT(s.share({left, 200, left + 10, 280}, creamish), 0.1);
    }
}

TEST(Screenshots, NewHighScoreOverlay) {
    engine::DeviceProfile phone = fixtures::GameRigOptions::englishSimulator();
    phone.capabilities.canSendSms = true;
    phone.capabilities.canSendMail = true;
    EconomyRig r(phone);
    const game::BingoCard& card = r.card(1);
    const int64_t entered = r.enterSummary({.finalScore = 834567, .timeRemaining = 0, .bingoCard = &card, .level = 1});
    r.advanceTo(entered + 4000);
    ASSERT_EQ(r.overlay(), "newHighScore");
    shoot(r, "newHighScore");
    EXPECT_TRUE(r.shows("Share via Sms"));
    EXPECT_TRUE(r.shows("Share via Email"));
    // The overlay shows the total after the summary's additions: 200,000 more than the 834,567
    // passed in.
    EXPECT_TRUE(r.shows("1,034,567"));
}
