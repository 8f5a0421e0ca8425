// The real overlays opened over the home screen, each in its own style: how fast the panel
// comes in and with which easing, how dark the tint grows, how the panel leaves on the back
// key, and the lift that clears the ad banner while ads are shown.

#include <gtest/gtest.h>

#include <string>

#include "engine/app/platform.hpp"
#include "engine/display/rect.hpp"
#include "game/game.hpp"
#include "game/gameScripts/playerDetails.hpp"
#include "game/popups/buyCoinsPopup.hpp"
#include "game/popups/buyPlaysPopup.hpp"
#include "game/popups/overlay.hpp"
#include "game/popups/quitAppPopup.hpp"
#include "game/popups/settingsPopup.hpp"
#include "tests/fixtures/game_rig.hpp"

namespace {

enum class Style { dialog, offer };

struct Case {
    const char* overlay;
    const char* title;
    Style style;
    double tint;
};

const Case kOverlays[] = {
    {game::SettingsPopup::kName, "Settings", Style::dialog, 0.6},
    {game::QuitAppPopup::kName, "Quit game?", Style::dialog, 0.7},
    {game::BuyCoinsPopup::kName, "Want more coins?", Style::offer, 0.7},
    {game::BuyPlaysPopup::kName, "No more plays", Style::offer, 0.7},
};

struct Opened {
    fixtures::GameRig rig;
    game::Overlay* overlay = nullptr;
    int64_t openedAt = 0;

    explicit Opened(const Case& c, bool adsRemoved) {
        rig.start();
        EXPECT_TRUE(rig.runUntilScene("homeScreen", 3000));
        rig.game().playerDetails()->adsRemoved = adsRemoved;
        rig.platform().scenes().showOverlay(c.overlay);
        rig.headless().frame();
        openedAt = rig.now();
        overlay = dynamic_cast<game::Overlay*>(rig.platform().scenes().overlay());
    }
    void at(int64_t ms, int64_t from) { rig.headless().advance(from + ms - rig.now()); }
    bool up(const Case& c) { return rig.platform().scenes().overlayName() == c.overlay; }
    double panelX() { return overlay->panel().x; }
    double tintAlpha() { return overlay->tint().alpha; }
};

}  // namespace

TEST(OverlayStyles, EachOverlayComesInDarkensAndLeavesInItsOwnStyle) {
    for (const Case& c : kOverlays) {
        SCOPED_TRACE(c.overlay);
        Opened o(c, /*adsRemoved=*/false);
        ASSERT_NE(o.overlay, nullptr);
        const double rightX = o.rig.game().metrics().rightX;
        const int64_t entryMs = c.style == Style::dialog ? 300 : 500;

        // Entry: from the right edge with out-expo, most of the way at half time.
        EXPECT_GT(o.panelX(), rightX * 0.5);
        o.at(entryMs / 2, o.openedAt);
        EXPECT_GT(o.panelX(), 0);
        EXPECT_LT(o.panelX(), rightX * 0.1);
        EXPECT_GT(o.tintAlpha(), c.tint * 0.9);
        EXPECT_LT(o.tintAlpha(), c.tint);
        // A dialog is in by 300 ms; an offer is still on its way then.
        o.at(320, o.openedAt);
        if (c.style == Style::dialog) {
            EXPECT_DOUBLE_EQ(o.panelX(), 0);
            EXPECT_DOUBLE_EQ(o.tintAlpha(), c.tint);
        } else {
            EXPECT_GT(o.panelX(), 0);
        }
        o.at(entryMs + 20, o.openedAt);
        EXPECT_DOUBLE_EQ(o.panelX(), 0);
        EXPECT_DOUBLE_EQ(o.tintAlpha(), c.tint);

        // The back key closes every one of them: out-expo for a dialog (nearly gone half-way),
        // in-expo for an offer (hardly moved half-way), hidden 550 ms after.
        o.rig.headless().back();
        const int64_t closing = o.rig.now() - 1000 / 60;  // the key's release frame
        ASSERT_TRUE(o.overlay->closing());
        o.at(250, closing);
        if (c.style == Style::dialog) {
            EXPECT_GT(o.panelX(), rightX * 0.9);
            EXPECT_LT(o.tintAlpha(), c.tint * 0.1);
        } else {
            EXPECT_LT(o.panelX(), rightX * 0.1);
            EXPECT_GT(o.tintAlpha(), c.tint * 0.9);
        }
        o.at(520, closing);
        EXPECT_DOUBLE_EQ(o.panelX(), rightX);
        EXPECT_DOUBLE_EQ(o.tintAlpha(), 0);
        EXPECT_TRUE(o.up(c));
        o.at(570, closing);
        EXPECT_FALSE(o.up(c));
    }
}

TEST(OverlayStyles, EveryOneOfThemRisesTwentyFiveUnitsClearOfTheBannerWhileAdsShow) {
    for (const Case& c : kOverlays) {
        SCOPED_TRACE(c.overlay);
        double titleY[2] = {0, 0};
        for (const bool adsRemoved : {false, true}) {
            Opened o(c, adsRemoved);
            ASSERT_NE(o.overlay, nullptr);
            o.at(600, o.openedAt);
            EXPECT_DOUBLE_EQ(o.overlay->panel().y, adsRemoved ? 0 : -25);
            const auto title = o.rig.headless().findText(c.title);
            ASSERT_TRUE(title) << c.title;
            titleY[adsRemoved ? 1 : 0] = title->centre().y;
        }
        EXPECT_NEAR(titleY[1] - titleY[0], 25, 0.01);
    }
}
