// The home screen's weekly competition in social-network mode, in the whole game against a
// loopback stand-in for the backend: the current week's table fetched on every entry, the
// final results opened once the week of the best is over and the table fetched anew after
// them, and a failed fetch taking the screen out of social-network mode.

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "engine/app/platform.hpp"
#include "engine/display/table_view.hpp"
#include "game/game.hpp"
#include "game/gameScripts/highScoreDetails.hpp"
#include "game/gameScripts/playerDetails.hpp"
#include "game/popups/finalScoresPopup.hpp"
#include "game/screens/bonusScreen.hpp"
#include "game/screens/homeScoreTable.hpp"
#include "game/screens/homeScreen.hpp"
#include "game/screens/uiBuilder.hpp"
#include "game/scripts/utcTime.hpp"
#include "tests/fixtures/home_rig.hpp"

using fixtures::BackendAnswer;
using fixtures::HomeRig;
using game::HomeScreen;
using Json = engine::Json;

namespace {

constexpr const char* kPlayer = "5003";

Json weekTable(int64_t playerScore) {
    Json list = Json::array();
    for (int i = 1; i <= 5; ++i) {
        list.push_back({{"fbuid", std::to_string(5000 + i)}, {"first_name", "Friend"}, {"last_name", std::to_string(i)},
                        {"highScore", i == 3 ? playerScore : 100000 - i * 100}, {"highScoreTime", 1767700000}});
    }
    return list;
}

struct WeeklyHome {
    WeeklyHome() : rig(options()) {}
    static fixtures::GameRigOptions options() {
        fixtures::GameRigOptions o;
        o.backendUp = true;
        return o;
    }
    // Social-network mode as the connect overlay leaves it, with this week's best set.
    bool startConnected() {
        if (!rig.startAtLoading()) return false;
        game::PlayerDetails& p = rig.profile();
        p.newSave = false;
        p.usingFacebook = true;
        p.fbuid = kPlayer;
        p.facebookToken = "token";
        p.facebookTokenExpiry = now() + 1000000;
        p.highScore = 4000;
        p.highScoreTime = now() - 60;
        p.highScoreEndTime = rig.game().utcTime().getNextMondayFromUtcTime(p.highScoreTime);
        return true;
    }
    int64_t now() { return rig.game().utcTime().getUtcTime(); }
    std::vector<std::string> weeksAsked() {
        std::vector<std::string> weeks;
        for (const auto& r : rig.stub()->requestsFor("getHighScoresWithTimeNoNewScore")) {
            weeks.push_back(r.param("weekNumber").value_or("?"));
        }
        return weeks;
    }
    HomeRig rig;
};

TEST(HomeWeekly, EntryFetchesTheCurrentWeekAndRebuildsTheRowsWithIt) {
    WeeklyHome w;
    w.rig.stub()->on("getHighScoresWithTimeNoNewScore", BackendAnswer::payload(weekTable(7777)));
    ASSERT_TRUE(w.startConnected());
    ASSERT_TRUE(w.rig.goHome());
    HomeScreen& home = w.rig.home();
    ASSERT_TRUE(w.rig.runUntil([&] { return home.scoreTable()->view().getNumRows() == 5; }, 2000));
    EXPECT_EQ(w.weeksAsked(), std::vector<std::string>{"0"});
    EXPECT_EQ(home.scoreTable()->playerRow(), 3);
    // The player's best is the table's.
    EXPECT_EQ(w.rig.profile().highScore, 7777);
    EXPECT_FALSE(home.paused());
    EXPECT_TRUE(home.weekCountdown()->isShown());
}

TEST(HomeWeekly, AfterTheFinalResultsTheScreenFetchesTheNewWeek) {
    WeeklyHome w;
    w.rig.stub()->on("getHighScoresWithTimeNoNewScore", BackendAnswer::payload(weekTable(0)));
    ASSERT_TRUE(w.startConnected());
    game::PlayerDetails& p = w.rig.profile();
    // The best was set last week: its week is over.
    p.highScoreTime = w.now() - game::UtcTime::kWeekLength;
    p.highScoreEndTime = w.rig.game().utcTime().getNextMondayFromUtcTime(p.highScoreTime);
    const int64_t lastWeek = game::UtcTime::getWeekNumFromUtcTime(p.highScoreTime);
    ASSERT_TRUE(w.rig.goHome());
    ASSERT_TRUE(w.rig.runUntilOverlay(game::FinalScoresPopup::kName, 1000));
    EXPECT_EQ(w.rig.home().weekCountdown()->text(), "0:00:00");
    auto* results = dynamic_cast<game::FinalScoresPopup*>(w.rig.platform().scenes().overlay());
    ASSERT_NE(results, nullptr);
    ASSERT_TRUE(w.rig.runUntil([&] { return !results->waiting(); }, 2000));
    EXPECT_EQ(w.weeksAsked(), std::vector<std::string>{std::to_string(lastWeek)}) << "no weekly fetch meanwhile";

    w.rig.headless().advance(600);
    w.rig.tap(results->closeButton());
    ASSERT_TRUE(w.rig.runUntil([&] { return w.rig.home().entryCount() == 2; }, 2000));
    ASSERT_TRUE(w.rig.runUntil([&] { return w.weeksAsked().size() == 2; }, 2000));
    EXPECT_EQ(w.weeksAsked().back(), "0");
    // The new week runs: a countdown of hours again, and no second final results.
    w.rig.headless().advance(2500);
    EXPECT_EQ(w.rig.overlay(), "");
    EXPECT_NE(w.rig.home().weekCountdown()->text(), "0:00:00");
    EXPECT_GT(p.highScoreEndTime, w.now());
}

TEST(HomeWeekly, AFailedWeeklyFetchLeavesFacebookModeAndTheScreenRebuildsOutOfIt) {
    WeeklyHome w;
    w.rig.stub()->on("getHighScoresWithTimeNoNewScore", BackendAnswer::httpStatus(500, "down"));
    ASSERT_TRUE(w.startConnected());
    ASSERT_TRUE(w.rig.goHome());
    ASSERT_TRUE(w.rig.runUntil([&] { return !w.rig.profile().usingFacebook; }, 2000));
    w.rig.headless().advance(100);
    HomeScreen& home = w.rig.home();
    EXPECT_FALSE(home.paused());
    EXPECT_FALSE(home.weekCountdown()->isShown());
    EXPECT_FALSE(home.tableTitle()->isShown());
    EXPECT_FALSE(home.scoreTable()->view().isShown());
    EXPECT_TRUE(home.scoreTable()->view().getNumRows() == 0);
    // Out of Facebook mode the refresh leaves the week alone and nothing more is fetched.
    w.rig.headless().advance(2000);
    EXPECT_EQ(w.weeksAsked().size(), 1u);
    EXPECT_FALSE(home.weekCountdown()->isShown());
    EXPECT_EQ(w.rig.overlay(), "");
}

TEST(HomeWeekly, ATableThatComesAfterThePlayerWentOnBuildsNoRowsBehindTheNextScreen) {
    WeeklyHome w;
    w.rig.stub()->on("getHighScoresWithTimeNoNewScore", BackendAnswer::payload(weekTable(7777)).stalled());
    ASSERT_TRUE(w.startConnected());
    ASSERT_TRUE(w.rig.goHome());
    HomeScreen& home = w.rig.home();
    ASSERT_TRUE(w.rig.runUntil([&] { return w.rig.stub()->stalledCount() == 1; }, 2000));

    // PLAY before the week's table has come; it comes while the bonus screen is up.
    w.rig.tap(home.playButton());
    ASSERT_TRUE(w.rig.runUntilScene(game::BonusScreen::kName, 1000));
    w.rig.stub()->releaseStalled();
    ASSERT_TRUE(w.rig.runUntil([&] { return w.rig.game().highScoreDetails()->highScores().has_value(); }, 2000));
    w.rig.headless().advance(100);
    EXPECT_EQ(w.rig.profile().highScore, 7777) << "the table itself is taken";
    EXPECT_EQ(home.scoreTable()->view().getNumRows(), 0);

    // Back home: one row per friend from the table in memory, and again once the new fetch
    // has come.
    w.rig.headless().advance(600);
    auto* bonus = dynamic_cast<game::BonusScreen*>(w.rig.platform().scenes().current());
    ASSERT_NE(bonus, nullptr);
    bonus->pressBack();
    ASSERT_TRUE(w.rig.runUntil([&] { return home.entryCount() == 2; }, 2000));
    EXPECT_EQ(home.scoreTable()->view().getNumRows(), 5);
    ASSERT_TRUE(w.rig.runUntil([&] { return w.rig.stub()->stalledCount() == 1; }, 2000));
    w.rig.stub()->releaseStalled();
    ASSERT_TRUE(w.rig.runUntil([&] { return w.weeksAsked().size() == 2 && w.rig.stub()->stalledCount() == 0; }, 2000));
    w.rig.headless().advance(200);
    EXPECT_EQ(home.scoreTable()->view().getNumRows(), 5);
    EXPECT_EQ(home.scoreTable()->playerRow(), 3);
}

}  // namespace
