// The overlay conventions on a small overlay built on the kit: tint and panel, the two
// entry and closing styles, the 550 ms hide, button feedback, back key and outcome flags.

#include "game/popups/overlay.hpp"

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "engine/app/platform.hpp"
#include "engine/audio/recording_audio.hpp"
#include "engine/display/rect.hpp"
#include "game/game.hpp"
#include "game/gameScripts/playerDetails.hpp"
#include "game/screens/uiBuilder.hpp"
#include "tests/fixtures/game_rig.hpp"

using fixtures::GameRig;
using game::Overlay;

namespace {

// A yes/no question: "yes" sets the flag true, "no" and the back key set it false.
class QuestionPopup : public Overlay {
public:
    QuestionPopup(game::Game& g, Look look) : Overlay(g, look) {}
    engine::Button* yes = nullptr;
    engine::Button* no = nullptr;
    // Counts the calls of prepare(), which tells an overlay that is shown again from one that is
    // built again.
    int prepared = 0;
    // Opens the base class's flag reader to the tests. Reading takes the flag away, so a second
    // call answers nullopt.
    std::optional<bool> take(const std::string& name) { return takeFlag(name); }

protected:
    // Keeps plain pointers to the two buttons so that tests can read their scale. Both actions are
    // wrapped in withFeedback, which gives the click and the squeeze, and end in answer().
    void build() override {
        addSmallDialogBox();
        addTitle("Really?", 160);
        yes = place(game().uiBuilder().BuildButton("YES", withFeedback([this] { answer(true); })), 90, 300);
        no = place(game().uiBuilder().BuildButton("NO", withFeedback([this] { answer(false); })), 230, 300);
    }
    void prepare() override { ++prepared; }
    // The same answer as the NO button but without the feedback wrapper, so the back key closes
    // the popup silently.
    BackFunc backFunction() override {
        return [this] { answer(false); };
    }

private:
    void answer(bool value) {
        // The flag is set inside closeThen and not before it, so an answer that arrives while the
        // popup is already closing is dropped together with its flag.
        closeThen([this, value] { setFlag("answeredYes", value); });
    }
};

// Registers the popup's factory while the game starts and waits for the home screen, over which
// the popup is shown. The factory captures this, so a rig must stay where it was constructed. The
// popup pointer is null until the first open().
struct Rig {
    explicit Rig(Overlay::Look look = {}) {
        rig.start([this, look](game::Game& g, engine::Platform& p) {
            p.scenes().registerScene("questionPopup", [this, &g, look] {
                auto made = std::make_unique<QuestionPopup>(g, look);
                // The scene manager receives the ownership with the returned pointer. The rig
                // keeps only a plain one to look through.
                popup = made.get();
                return made;
            });
        });
        EXPECT_TRUE(rig.runUntilScene("homeScreen", 3000));
    }
    // The opening time is taken after the first frame, so every offset given to at() counts from
    // there.
    void open() {
        rig.platform().scenes().showOverlay("questionPopup");
        rig.headless().frame();
        openedAt = rig.now();
    }
    bool up() { return rig.platform().scenes().overlayName() == "questionPopup"; }
    // Turns an offset from the opening into a step from now: opened at 1000 and now at 1150,
    // at(320) advances by 170. Offsets within one opening must therefore rise.
    void at(int64_t msAfterOpening) { rig.headless().advance(openedAt + msAfterOpening - rig.now()); }
    // Presses and releases the button labelled `label`; answers the frame time at which the
    // release was delivered (when its action ran).
    int64_t press(const char* label) {
        const auto seen = rig.headless().findText(label);
        // A function that returns a value cannot use ASSERT, so the failure is recorded here and
        // the early return below keeps the empty result from being read.
        EXPECT_TRUE(seen) << label;
        if (!seen) return rig.now();
        rig.headless().down(seen->centre().x, seen->centre().y);
        // Taken between the two calls, because the release is delivered at this time and the clock
        // may have moved on once up() returns. The closing times in the tests count from it.
        const int64_t releasedAt = rig.now();
        rig.headless().up(seen->centre().x, seen->centre().y);
        return releasedAt;
    }
    // A cast to a reference throws if the platform's audio is of another type, so there is no null
    // to check.
    engine::RecordingAudio& audio() { return dynamic_cast<engine::RecordingAudio&>(rig.platform().audio()); }

    GameRig rig;
    QuestionPopup* popup = nullptr;
    int64_t openedAt = 0;
};

}  // namespace

TEST(Overlay, TheTintCoversTheVisibleScreenAndThePanelSlidesIn) {
    Rig r;
    r.open();
    ASSERT_TRUE(r.up());
    const engine::Metrics& m = r.rig.game().metrics();
    const engine::Bounds tint = r.popup->tint().contentBounds();
    EXPECT_DOUBLE_EQ(tint.xMin, m.leftX);
    EXPECT_DOUBLE_EQ(tint.yMin, m.topY);
    EXPECT_DOUBLE_EQ(tint.width(), m.totalWidth);
    EXPECT_DOUBLE_EQ(tint.height(), m.totalHeight);
    EXPECT_EQ(r.popup->tint().fillColor(), engine::colors::black);
    EXPECT_EQ(r.popup->prepared, 1);

    // The dialog style: in over 300 ms with out-expo, the tint rising to 0.6.
    EXPECT_GT(r.popup->panel().x, m.rightX * 0.5);
    EXPECT_LT(r.popup->tint().alpha, 0.3);
    // Half of the 300 ms. Out-expo has covered 1 - 1/32 by then, about 97 per cent, so some 3 per
    // cent of the way is left and the 10 per cent limit holds.
    r.at(150);
    EXPECT_GT(r.popup->panel().x, 0);
    EXPECT_LT(r.popup->panel().x, m.rightX * 0.1);  // out-expo: nearly there half-way
    r.at(320);
    EXPECT_EQ(r.popup->panel().x, 0);
    EXPECT_DOUBLE_EQ(r.popup->tint().alpha, 0.6);
    EXPECT_TRUE(r.rig.headless().findText("Really?"));
}

TEST(Overlay, TheOfferStyleComesInOverHalfASecondAndLeavesWithInExpo) {
    Rig r({.style = Overlay::Style::offer, .tintOpacity = 0.7});
    r.open();
    // The dialog style would be at rest by now, so a panel that still moves tells the two styles
    // apart.
    r.at(320);
    EXPECT_GT(r.popup->panel().x, 0);
    r.at(520);
    EXPECT_EQ(r.popup->panel().x, 0);
    EXPECT_DOUBLE_EQ(r.popup->tint().alpha, 0.7);

    const int64_t closingAt = r.press("NO");
    r.rig.headless().advance(closingAt + 250 - r.rig.now());
    // In-expo: hardly moved half-way through.
    EXPECT_LT(r.popup->panel().x, r.rig.game().metrics().rightX * 0.1);
    // Just short of the 550 ms: still up at 525, and gone after the 30 ms that follow, at 555.
    r.rig.headless().advance(closingAt + 525 - r.rig.now());
    EXPECT_TRUE(r.up());
    r.rig.headless().advance(30);
    EXPECT_FALSE(r.up());
}

TEST(Overlay, AChoiceSetsItsFlagClosesAndHidesAfter550ms) {
    Rig r;
    r.open();
    r.at(400);
    const int64_t closingAt = r.press("YES");
    // The flag is there as soon as the button is released. It does not wait for the panel to
    // leave.
    EXPECT_EQ(r.rig.platform().scenes().flag("answeredYes"), true);
    EXPECT_TRUE(r.popup->closing());

    // Dialog style: out with out-expo, so most of the way after 250 ms.
    r.rig.headless().advance(closingAt + 250 - r.rig.now());
    EXPECT_GT(r.popup->panel().x, r.rig.game().metrics().rightX * 0.9);
    // The slide is over by now, yet the overlay stays up until 550 ms have passed. The checks at
    // 510 and 570 lie on either side of that moment.
    r.rig.headless().advance(closingAt + 510 - r.rig.now());
    EXPECT_DOUBLE_EQ(r.popup->panel().x, r.rig.game().metrics().rightX);
    EXPECT_DOUBLE_EQ(r.popup->tint().alpha, 0);
    EXPECT_TRUE(r.up());
    r.rig.headless().advance(closingAt + 570 - r.rig.now());
    EXPECT_FALSE(r.up());
    EXPECT_EQ(r.rig.currentScene(), "homeScreen");
    // The scene beneath reads the flag once; then it is absent.
    EXPECT_EQ(r.popup->take("answeredYes"), true);
    EXPECT_EQ(r.popup->take("answeredYes"), std::nullopt);
}

TEST(Overlay, ASecondChoiceWhileClosingIsIgnored) {
    Rig r;
    r.open();
    r.at(400);
    ASSERT_TRUE(r.rig.headless().tapText("YES"));
    // The back key comes 20 ms into the closing. Its answer would be false, so the flag that is
    // still true shows it was ignored.
    r.rig.headless().advance(20);
    r.rig.headless().back();
    EXPECT_EQ(r.rig.platform().scenes().flag("answeredYes"), true);
}

TEST(Overlay, ButtonsClickAndSqueeze) {
    Rig r;
    r.open();
    r.at(400);
    // Forgets the sounds played so far, so that the single entry found below can only be this
    // press.
    r.audio().clear();
    const int64_t pressedAt = r.press("NO");
    ASSERT_EQ(r.audio().played().size(), 1u);
    EXPECT_EQ(r.audio().played().back().path.filename(), "012524379_Click.mp3");
    // The squeeze is at its smallest, 0.95, about 100 ms after the release and back at full size
    // by 210 ms. The other button keeps its scale throughout.
    r.rig.headless().advance(pressedAt + 100 - r.rig.now());
    EXPECT_NEAR(r.popup->no->xScale, 0.95, 0.002);
    EXPECT_NEAR(r.popup->no->yScale, 0.95, 0.002);
    r.rig.headless().advance(pressedAt + 210 - r.rig.now());
    EXPECT_DOUBLE_EQ(r.popup->no->xScale, 1);
    EXPECT_EQ(r.popup->yes->xScale, 1);
}

TEST(Overlay, TheBackKeyIsTheOverlaysWhileItIsUp) {
    Rig r;
    r.open();
    r.at(400);
    r.audio().clear();
    r.rig.headless().back();
    EXPECT_EQ(r.rig.platform().scenes().flag("answeredYes"), false);
    EXPECT_TRUE(r.popup->closing());
    EXPECT_TRUE(r.audio().played().empty());  // the key gives no click
    r.rig.headless().advance(600);
    EXPECT_FALSE(r.up());
    // Opened again, it is built once but prepared and animated anew.
    r.rig.platform().scenes().clearFlag("answeredYes");
    r.open();
    // The pointer still leads to the same popup, whose counter has gone from 1 to 2. A rebuilt one
    // would have started again from 0.
    EXPECT_EQ(r.popup->prepared, 2);
    EXPECT_FALSE(r.popup->closing());
    EXPECT_GT(r.popup->panel().x, 0);
}

TEST(Overlay, ThePanelClearsTheAdBannerWhileAdsAreShown) {
    for (bool adsRemoved : {false, true}) {
        SCOPED_TRACE(adsRemoved);
        Rig r({.style = Overlay::Style::dialog, .tintOpacity = 0.6, .raiseForAds = true});
        // Set before the popup opens, so that the panel's height is settled with the right value.
        r.rig.game().playerDetails()->adsRemoved = adsRemoved;
        r.open();
        EXPECT_EQ(r.popup->panel().y, adsRemoved ? 0 : -25);
    }
    Rig plain;
    plain.open();
    EXPECT_EQ(plain.popup->panel().y, 0);
}

TEST(Overlay, TouchesNeverReachTheSceneBeneath) {
    Rig r;
    int homeTouches = 0;
    auto* catcher = r.rig.platform().scenes().current()->view().add<engine::Rect>(320, 480);
    catcher->anchorX = catcher->anchorY = 0;
    catcher->onTouch([&](const engine::TouchEvent& e) {
        if (e.phase == engine::TouchPhase::began) ++homeTouches;
        return true;
    });
    // Tapped once before the overlay opens, to prove that the catcher works at this point. Only
    // then does the unchanged count at the end show that the tint held the touch back.
    r.rig.headless().tap(10, 10);
    EXPECT_EQ(homeTouches, 1);
    r.open();
    r.at(400);
    r.rig.headless().tap(10, 10);  // outside the panel, on the tint
    EXPECT_EQ(homeTouches, 1);
}
