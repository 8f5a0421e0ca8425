// The game on a desktop keyboard, in the headless runner: Enter and Space take a dialog's tick
// or default button, P resumes from the pause, the back key closes the new-high-score overlay
// on the desktop only, alerts keep every key from the game, and the bonus screen and the
// summary are played without the mouse.

#include <gtest/gtest.h>

#include <string>

#include "engine/app/platform.hpp"
#include "game/gameScripts/playerDetails.hpp"
#include "game/popups/newHighScore.hpp"
#include "game/screens/bonusScreen.hpp"
#include "game/screens/gameScreen.hpp"
#include "tests/fixtures/economy_rig.hpp"
#include "tests/fixtures/round_rig.hpp"

using fixtures::EconomyRig;
using fixtures::RoundRig;

namespace {

// Brings a round to the point where keys act on a ball: the countdown overlay has gone, within
// 3200 ms, and a ball is in play. It returns void because the ASSERT macros need that, and a
// failed one leaves only this helper, not the test that called it.
void throughCountdown(RoundRig& rig) {
    ASSERT_TRUE(rig.runUntil([&] { return rig.overlay().empty(); }, 3200));
    ASSERT_TRUE(rig.waitForBall());
}

// The scale is read from the live object at the moment of the call, so a caller looking for a
// squeeze must ask while the button is still animating. -1 stands for no object of that name.
double scaleOf(engine::Headless& h, const char* name) {
    const auto seen = h.findNamed(name);
    return seen.empty() ? -1 : seen.front().object->xScale;
}

// The loop returns on its first pass, so it takes the first match and copes with an empty result.
// The fallback text makes a failed comparison say that the box was absent instead of showing an
// empty string.
std::string coinBox(EconomyRig& r) {
    for (const engine::SeenObject& seen : r.headless().findNamed("coinsAvailable")) return seen.text;
    return "(coin box not shown)";
}

}  // namespace

TEST(Keyboard, PPausesAndResumesAndEnterIsThePausesTick) {
    RoundRig rig;
    rig.enterRound();
    throughCountdown(rig);
    // Taken before the pause, to compare with the time left after it. The pause lasts at least 300
    // ms, so a round whose end time stood still would miss the 40 ms tolerance below.
    const int64_t left = rig.round().timeRemainingMs();
    rig.headless().key("p");
    ASSERT_EQ(rig.overlay(), "pausePopup");
    rig.advance(300);
    rig.headless().key("p");
    ASSERT_TRUE(rig.runUntil([&] { return rig.overlay().empty(); }, 600));
    EXPECT_FALSE(rig.screen().paused());
    // nullopt means that no answer was stored at all, which is different from a stored false: P
    // resumes without leaving a quit decision behind.
    EXPECT_EQ(rig.platform().scenes().flag("quitGame"), std::nullopt);
    EXPECT_NEAR(static_cast<double>(rig.round().endTimeMs() - rig.now()), static_cast<double>(left), 40);

    // Enter quits to the menu as the tick does, with the tick's squeeze.
    rig.headless().key("p");
    ASSERT_EQ(rig.overlay(), "pausePopup");
    rig.advance(300);
    // Down and up are sent apart with a frame between them, so that the tick's scale is read while
    // the key is still held.
    rig.platform().key("return", engine::KeyEvent::Phase::down);
    rig.frame();
    EXPECT_LT(scaleOf(rig.headless(), "quitTick"), 1.0);
    rig.platform().key("return", engine::KeyEvent::Phase::up);
    ASSERT_TRUE(rig.runUntil([&] { return rig.currentScene() == "homeScreen"; }, 1500));
    // The way out goes straight to the menu, so no parameters for a summary may have been handed
    // over.
    EXPECT_FALSE(rig.summaryParams().has_value());
}

TEST(Keyboard, SpaceOrEnterQuitsFromTheQuitDialogAndEscapeStaysTheCross) {
    for (const char* key : {"space", "return", "keypadenter"}) {
        SCOPED_TRACE(key);
        // A fresh rig for each key, so that an exit requested by one key cannot satisfy the check
        // for the next.
        EconomyRig r;
        r.headless().back();
        ASSERT_EQ(r.overlay(), "quitAppPopup");
        r.advance(300);
        r.headless().key(key);
        EXPECT_TRUE(r.platform().exitRequested());
    }
    EconomyRig r;
    r.headless().back();
    r.advance(300);
    // The first back key opened the dialog and this one answers it with the cross: the overlay
    // goes away and no exit is requested.
    r.headless().back();
    ASSERT_TRUE(r.rig().runUntil([&] { return r.overlay().empty(); }, 700));
    EXPECT_FALSE(r.platform().exitRequested());
    // Keys with no meaning in a dialog change nothing.
    r.headless().back();
    r.advance(300);
    r.headless().key("q");
    // Longer than the 550 ms a closing overlay takes to hide, so a dialog that had started to
    // close would be gone by the check below.
    r.advance(700);
    EXPECT_EQ(r.overlay(), "quitAppPopup");
}

// Follows the coins through a run of toggles. 40 less 10 and 25 leaves 5, the shield's 15 cannot
// be paid and nothing is bought, and taking the extra time back returns its 10, which makes 15.
// The start of the round then costs one play, 5 to 4.
TEST(Keyboard, TheBonusScreenIsPlayedWithTheNumberKeysAndEnter) {
    EconomyRig r;
    r.profile().numCoins = 40;
    r.profile().numPlays = 5;
    r.enterBonus(1, 0);
    r.advance(600);
    r.headless().key("1");  // extra time, 10
    r.headless().key("3");  // score bonus, 25
    EXPECT_EQ(coinBox(r), "5");
    r.headless().key("2");  // the shield's 15 are not there: the coin offers
    EXPECT_FALSE(r.bonus().powerUps()[game::BonusScreen::kMultiplierProtection].bought);
    ASSERT_EQ(r.overlay(), "buyCoinsPopup");
    // The coin offer has to be gone before the next number key, which is meant for the bonus
    // screen beneath it.
    r.headless().back();
    ASSERT_TRUE(r.rig().runUntil([&] { return r.overlay().empty(); }, 1000));
    r.headless().key("1");  // and back again
    EXPECT_EQ(coinBox(r), "15");
    r.headless().key("4");
    r.headless().key("return");
    ASSERT_TRUE(r.runUntilScene("gameScreen", 1000));
    // What counts is what the round was given, so the choices are read from the game scene's own
    // parameters. The extra time bought and returned must not show up there, while the 25 coin
    // bonus must.
    const auto* round = r.scenes().find("gameScreen")->params<game::GameScreenParams>();
    ASSERT_NE(round, nullptr);
    EXPECT_FALSE(round->extraTime);
    EXPECT_FALSE(round->extraLife);
    EXPECT_TRUE(round->superBonus);
    // 40 less the 25 of the score bonus: the profile agrees with the coin box, and key 4 has spent
    // nothing.
    EXPECT_EQ(r.profile().numCoins, 15);
    EXPECT_EQ(r.profile().numPlays, 4);
}

TEST(Keyboard, TheSummaryLeadsOnWithEnterOnlyOnceItsButtonIsUp) {
    EconomyRig r;
    // Far above the final score of 5, so that this summary sets no new high score.
    r.profile().highScore = 99'000'000;
    const int64_t t0 = r.enterSummary({.finalScore = 5, .timeRemaining = 0, .bingoCard = &r.card(0), .level = 1});
    // Enter comes one second in, before the button is up. The clock then runs on to four seconds
    // after the start, which gives a wrongly accepted key time to change the scene before the name
    // is checked.
    r.advance(1000);
    r.headless().key("return");
    r.advanceTo(t0 + 4000);
    EXPECT_EQ(r.scenes().currentName(), "gameSummaryScreen");
    r.headless().key("space");
    ASSERT_TRUE(r.runUntilScene("homeScreen", 1000));
}

TEST(Keyboard, EscapeClosesTheNewHighScoreOnTheDesktopOnly) {
    struct Case {
        const char* what;
        bool keyboard;
        bool useEnter;
        bool closes;
    };
    // Escape and the phone's back key are sent by the same back() call, so the first and last rows
    // differ only in whether the device has a keyboard.
    const Case cases[] = {
        {"desktop, Escape", true, false, true},
        {"desktop, Enter", true, true, true},
        {"phone, back key", false, false, false},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        // A copy of one profile with a single capability changed, so that a different outcome can
        // come from nothing else.
        engine::DeviceProfile device = fixtures::GameRigOptions::englishSimulator();
        device.capabilities.keyboard = c.keyboard;
        EconomyRig r(device);
        r.scenes().showOverlay(game::NewHighScore::kName, game::NewHighScoreParams{.highScore = 10});
        r.advance(320);
        if (c.useEnter) {
            r.headless().key("return");
        } else {
            r.headless().back();
        }
        // Past the 550 ms hide, so an overlay still named here was never closed.
        r.advance(700);
        EXPECT_EQ(r.overlay(), c.closes ? "" : game::NewHighScore::kName);
        // Closing must be all that the key does: no message may have been composed on the way, in
        // any of the cases.
        EXPECT_TRUE(r.platform().actions().composedMails().empty());
    }
}

TEST(Keyboard, AnAlertTakesEveryKeyAndEnterPressesItsButton) {
    RoundRig rig;
    rig.enterRound();
    throughCountdown(rig);
    // No button answers with -1, so this value shows that the callback has not run yet. Enter
    // later changes it to 1.
    int pressed = -1;
    rig.platform().alerts().show({.title = "Note", .message = "m", .onComplete = [&](int i) { pressed = i; }});
    rig.frame();
    const int64_t score = rig.round().score();
    const int ball = rig.round().ballValue();
    // In a round these keys would judge the ball or open the pause. The unchanged score, the
    // unchanged ball and the empty overlay name show that none of them got past the alert.
    for (const char* key : {"right", "left", "p"}) rig.headless().key(key);
    EXPECT_EQ(rig.round().score(), score);
    EXPECT_EQ(rig.round().ballValue(), ball);
    EXPECT_EQ(rig.overlay(), "");
    EXPECT_EQ(pressed, -1);
    rig.headless().key("return");
    EXPECT_EQ(pressed, 1);
    EXPECT_FALSE(rig.platform().alerts().showing());
}

TEST(Keyboard, EnterClosesTheSettingsAsItsCloseButton) {
    EconomyRig r;
    r.scenes().showOverlay("settingsPopup");
    r.advance(320);
    r.headless().key("return");
    // Read straight after the key, while the close button is still in its squeeze. The scale below
    // 1 shows that Enter went through the button's own feedback and not only through the closing.
    EXPECT_LT(scaleOf(r.headless(), "closeButton"), 1.0);
    ASSERT_TRUE(r.rig().runUntil([&] { return r.overlay().empty(); }, 700));
    // Nothing was chosen: no tutorial follows.
    r.advance(600);
    EXPECT_EQ(r.overlay(), "");
}

TEST(Keyboard, TheFirstRoundOfALaunchShowsItsKeysBesideTheButtonsOnTheDesktopOnly) {
    {
        SCOPED_TRACE("desktop");
        // The named device is what makes this the desktop half of the test. The default rig
        // further down is the phone.
        RoundRig rig(fixtures::RoundRigOptions{.device = "simulator"});
        rig.enterRound();
        EXPECT_FALSE(rig.headless().findText("Z or ←"));  // not over the countdown
        throughCountdown(rig);
        rig.advance(400);
        const auto cross = rig.headless().findText("Z or ←");
        const auto tick = rig.headless().findText("X or →");
        const auto pause = rig.headless().findText("P: pause");
        ASSERT_TRUE(cross && tick && pause);
        const engine::Bounds crossButton = rig.headless().findNamed("crossButton").front().bounds;
        const engine::Bounds tickButton = rig.headless().findNamed("tickButton").front().bounds;
        const engine::Bounds pauseButton = rig.headless().findNamed("pauseButton").front().bounds;
        const engine::Metrics& m = rig.platform().metrics();
        // Above the buttons they name, left of the pause button, wholly on the screen.
        EXPECT_LT(cross->bounds.yMax, crossButton.yMin);
        // y grows downwards, so a lower edge that is less than the button's upper edge means the
        // hint stands wholly above it.
        EXPECT_LT(tick->bounds.yMax, tickButton.yMin);
        EXPECT_LT(cross->centre().x, 160);
        EXPECT_GT(tick->centre().x, 160);
        EXPECT_LT(pause->bounds.xMax, pauseButton.xMin);
        // This check and the next one together say that the two vertical ranges overlap, so the
        // hint stands beside the pause button and not above or below it.
        EXPECT_GT(pause->bounds.yMax, pauseButton.yMin);
        EXPECT_LT(pause->bounds.yMin, pauseButton.yMax);
        for (const auto& seen : {*cross, *tick, *pause}) {
            EXPECT_GE(seen.bounds.xMin, m.leftX) << seen.text;
            EXPECT_LE(seen.bounds.xMax, m.rightX) << seen.text;
        }
        // Once: gone with the round's end, and not in the next round.
        rig.headless().key("p");
        rig.advance(300);
        // Enter takes the pause's tick and quits to the menu. The same rig then starts a second
        // round, so it is still the same launch and the hints must stay away.
        rig.headless().key("return");
        ASSERT_TRUE(rig.runUntil([&] { return rig.currentScene() == "homeScreen"; }, 1500));
        rig.enterRound();
        throughCountdown(rig);
        rig.advance(400);
        EXPECT_FALSE(rig.headless().findText("Z or ←"));
        EXPECT_FALSE(rig.headless().findText("P: pause"));
    }
    {
        SCOPED_TRACE("phone");
        RoundRig rig;
        rig.enterRound();
        throughCountdown(rig);
        rig.advance(400);
        // Without a keyboard the hints are not merely hidden: the screen has no object for them.
        EXPECT_EQ(rig.screen().keyHints(), nullptr);
        EXPECT_FALSE(rig.headless().findText("Z or ←"));
    }
}
