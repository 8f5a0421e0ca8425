// The four analytics events of a whole game in the headless runner: start-up's "appLoaded",
// the bonus screen's "gameStarted" for every round, and the summary's "gameEnded" of a
// completed card and of a round that ran out of time.

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "engine/app/platform.hpp"
#include "engine/services/services.hpp"
#include "game/game.hpp"
#include "game/gameScripts/gameDetails.hpp"
#include "game/gameScripts/playerDetails.hpp"
#include "game/screens/bonusScreen.hpp"
#include "game/screens/gameScreen.hpp"
#include "game/screens/gameSummaryScreen.hpp"
#include "tests/fixtures/round_rig.hpp"

namespace {

using fixtures::RoundRig;
using Names = std::vector<std::string>;

// Presses PLAY on the bonus screen shown now and runs through the countdown.
void play(RoundRig& rig) {
    ASSERT_TRUE(rig.runUntil([&] { return rig.headless().findText("PLAY").has_value(); }, 2000));
    rig.advance(600);  // the screen's entry animation
    ASSERT_TRUE(rig.headless().tapText("PLAY"));
    ASSERT_TRUE(rig.runUntil([&] { return rig.currentScene() == game::GameScreen::kName; }, 2000));
    ASSERT_TRUE(rig.runUntil([&] { return rig.overlay().empty(); }, 3500));
}

// Waits for the summary, its tally and its button, and presses it.
void throughSummary(RoundRig& rig, const char* button) {
    // A round that runs out of time ends with its time-up sequence first.
    ASSERT_TRUE(rig.runUntil([&] { return rig.currentScene() == game::GameSummaryScreen::kName; }, 12000));
    ASSERT_TRUE(rig.runUntil([&] { return rig.headless().findText(button).has_value(); }, 8000));
    rig.advance(600);  // the button fades in
    if (!rig.overlay().empty()) rig.tapNamed("closeButton");  // a new high score
    rig.advance(700);
    ASSERT_TRUE(rig.headless().tapText(button));
}

TEST(AnalyticsInAGame, AppLoadedThenEachRoundsStartAndEnd) {
    RoundRig rig({.adsRemoved = true});
    const engine::AnalyticsClient& service = rig.platform().services().analytics();
    EXPECT_EQ(service.events(), (Names{"appLoaded"}));
    // No request of the profile gets in the way of the two summaries (one in three asks).

    rig.platform().scenes().gotoScene(game::BonusScreen::kName, game::BonusScreenParams{.level = 1, .startingScore = 0});
    play(rig);
    EXPECT_EQ(service.events(), (Names{"appLoaded", "gameStarted"}));

    // Every ball answered rightly completes the card.
    rig.playUntil([](int) { return false; });
    throughSummary(rig, "NEXT LEVEL");
    EXPECT_EQ(service.events(), (Names{"appLoaded", "gameStarted", "gameEnded - board complete"}));

    // The next level's round runs out of time with no answer given.
    ASSERT_TRUE(rig.runUntil([&] { return rig.currentScene() == game::BonusScreen::kName; }, 2000));
    rig.gameDetails().roundLengthMS = rig.gameDetails().roundLengthExtraMS = 4000;
    play(rig);
    throughSummary(rig, "CONTINUE");
    ASSERT_TRUE(rig.runUntil([&] { return rig.currentScene() == "homeScreen"; }, 2000));
    EXPECT_EQ(service.events(), (Names{"appLoaded", "gameStarted", "gameEnded - board complete", "gameStarted",
                                       "gameEnded - game over"}));

    auto text = rig.platform().files().read(rig.platform().files().documentsDir() / engine::AnalyticsClient::kLogFile);
    ASSERT_TRUE(text);
    EXPECT_NE(text->find("\"event\":\"gameEnded - game over\""), std::string::npos);
}

}  // namespace
