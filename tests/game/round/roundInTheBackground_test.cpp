// A round while the app is in the background: the phone freezes it, the desktop host does the
// same when the window is minimised, and it goes on with the time it had when it comes back.
#include <SDL.h>
#include <gtest/gtest.h>

#include "engine/app/platform.hpp"
#include "engine/app/window_lifecycle.hpp"
#include "game/gameScripts/gameRound.hpp"
#include "tests/fixtures/round_rig.hpp"

using fixtures::RoundRig;

namespace {

void intoPlay(RoundRig& rig) {
    rig.enterRound();
    ASSERT_TRUE(rig.runUntil([&] { return rig.overlay().empty(); }, 3200));
    ASSERT_TRUE(rig.waitForBall());
    rig.advance(2000);
}

}  // namespace

TEST(RoundInTheBackground, ARoundAwayFor95SecondsComesBackWithTheTimeItHad) {
    RoundRig rig;
    intoPlay(rig);
    const int64_t left = rig.round().timeRemainingMs();
    const int seconds = rig.round().secondsShown();
    const int64_t score = rig.round().score();
    const int64_t wall = rig.platform().clock().wallMillis();
    ASSERT_GT(left, 10000);

    engine::applyWindowEvent(rig.platform(), SDL_WINDOWEVENT_MINIMIZED);
    rig.advance(95000);  // longer than the whole round
    EXPECT_GE(rig.platform().clock().wallMillis() - wall, 95000);
    engine::applyWindowEvent(rig.platform(), SDL_WINDOWEVENT_RESTORED);
    rig.frame();

    EXPECT_EQ(rig.currentScene(), "gameScreen");
    EXPECT_EQ(rig.round().score(), score);
    EXPECT_NEAR(static_cast<double>(rig.round().timeRemainingMs()), static_cast<double>(left), 40);
    EXPECT_EQ(rig.round().secondsShown(), seconds);
    // And the round plays on: the next ball can still be answered and the clock runs down.
    rig.answerRightly();
    EXPECT_GT(rig.round().score(), score);
    rig.advance(3000);
    EXPECT_NEAR(static_cast<double>(rig.round().timeRemainingMs()), static_cast<double>(left - 3000), 400);
}

TEST(RoundInTheBackground, AnotherWindowTakingTheFocusLeavesTheRoundRunning) {
    RoundRig rig;
    intoPlay(rig);
    const int64_t left = rig.round().timeRemainingMs();
    engine::applyWindowEvent(rig.platform(), SDL_WINDOWEVENT_FOCUS_LOST);
    rig.advance(4000);
    engine::applyWindowEvent(rig.platform(), SDL_WINDOWEVENT_FOCUS_GAINED);
    rig.frame();
    EXPECT_FALSE(rig.platform().suspended());
    EXPECT_EQ(rig.overlay(), "");
    EXPECT_NEAR(static_cast<double>(rig.round().timeRemainingMs()), static_cast<double>(left - 4000), 400);
}
