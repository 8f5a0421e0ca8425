// The profile across launches of the whole game in the headless runner, on one documents
// folder: a save written by another writer keeps what it holds, and the install offer pays once
// however often the game is started within its ten hours.

#include <gtest/gtest.h>

#include <memory>
#include <string>

#include "engine/app/platform.hpp"
#include "engine/core/clock.hpp"
#include "engine/input/button.hpp"
#include "game/game.hpp"
#include "game/gameScripts/playerDetails.hpp"
#include "game/popups/buyCoinsPopup.hpp"
#include "game/popups/buyPlaysPopup.hpp"
#include "game/popups/offerPopup.hpp"
#include "game/scripts/fileEncrypter.hpp"
#include "game/scripts/utcTime.hpp"
#include "tests/fixtures/home_rig.hpp"
#include "tests/fixtures/temp_dir.hpp"

using engine::Json;
using fixtures::HomeRig;
using game::FileEncrypter;
using game::OfferPopup;

namespace {

// 2026-01-07 12:00:00 UTC, where the runner's wall clock starts.
constexpr int64_t kStart = 1767787200;

// One launch of the game on the shared documents folder, with the device clock at `wallSeconds`.
struct Launch {
    Launch(const fixtures::TempDir& data, int64_t wallSeconds) : rig(options(data)) {
        rig.platform().virtualClock()->setWallMillis(wallSeconds * 1000);
    }
    static fixtures::GameRigOptions options(const fixtures::TempDir& data) {
        fixtures::GameRigOptions o;
        o.dataDir = data.path();
        // A backend that takes the reward's report (one that cannot be reached would end in a
        // lost network and a rebuild of the home screen).
        o.backendUp = true;
        return o;
    }
    OfferPopup* open(const char* name) {
        rig.platform().scenes().showOverlay(name);
        if (!rig.runUntilOverlay(name, 200)) return nullptr;
        rig.headless().advance(600);
        return dynamic_cast<OfferPopup*>(rig.platform().scenes().overlay());
    }
    bool closesWithin(int64_t ms) { return rig.runUntilOverlay("", ms); }

    HomeRig rig;
};

}  // namespace

TEST(Relaunch, AProfileWithAMissingKeyOrNumericFlagsKeepsItsCoins) {
    fixtures::TempDir data("quillow-relaunch");
    {
        // As another writer left it: no totalPlays, flags as 0 and 1, a count as a real.
        Launch first(data, kStart);
        const std::string text = R"({"fbuid": 0, "forename": "Ada", "surname": "Byron", "numCoins": 345.0,
            "numPlays": 3, "playTimestamp": 1767787000, "highScore": 1234500,
            "highScoreTime": 1767783600, "infinitePlays": 0, "adsRemoved": 0, "hasRated": 1,
            "usingFacebook": 0, "newSave": 0, "nextPesterID": 1})";
        engine::Platform& p = first.rig.platform();
        p.files().write(p.files().documentsDir() / game::PlayerDetails::kSaveFile,
                        FileEncrypter::scramble(text, FileEncrypter::kDefaultBase));
        ASSERT_TRUE(first.rig.startAtLoading());
        ASSERT_TRUE(first.rig.goHome());
        const game::PlayerDetails& profile = first.rig.profile();
        EXPECT_EQ(profile.numCoins, 345);
        EXPECT_EQ(profile.highScore, 1234500);
        EXPECT_EQ(profile.forename, "Ada");
        EXPECT_TRUE(profile.hasRated);
        EXPECT_FALSE(profile.newSave);
        EXPECT_EQ(profile.totalPlays, 0);
        EXPECT_FALSE(p.files().exists(p.files().documentsDir() / "1.bin.unreadable"));
        // The instructions are not shown again: the home screen is the player's.
        EXPECT_EQ(first.rig.overlay(), "");

        // The coins are the player's to spend on the bonus screen.
        const auto play = first.rig.headless().findNamed("playButton");
        ASSERT_EQ(play.size(), 1u);
        first.rig.headless().tap(play[0].centre().x, play[0].centre().y);
        ASSERT_TRUE(first.rig.runUntilScene("bonusScreen", 2000));
        first.rig.headless().advance(600);
        EXPECT_TRUE(first.rig.headless().findText("345"));
    }
}

TEST(Relaunch, TheInstallOfferPaysOnceAcrossThreeLaunchesWithinTenHours) {
    fixtures::TempDir data("quillow-relaunch");
    int installReports = 0;
    int64_t installedAt = 0;
    // Launch 1 takes the offer; launches 2 and 3 (one hour and nine hours fifty-nine after it
    // was taken) find it dimmed in both overlays; launch 4, ten hours and a second after,
    // finds it again.
    struct Step {
        int64_t sinceTaken;
        bool enabled;
    };
    for (const Step step : {Step{-1, true}, Step{3600, false}, Step{35940, false}, Step{36001, true}}) {
        SCOPED_TRACE(step.sinceTaken);
        Launch launch(data, installedAt == 0 ? kStart : installedAt + step.sinceTaken);
        ASSERT_TRUE(launch.rig.startAtLoading());
        game::PlayerDetails& profile = launch.rig.profile();
        profile.newSave = false;
        profile.numPlays = 1;
        profile.playTimestamp = launch.rig.game().utcTime().getUtcTime();
        ASSERT_TRUE(launch.rig.goHome());

        OfferPopup* coins = launch.open(game::BuyCoinsPopup::kName);
        ASSERT_NE(coins, nullptr);
        ASSERT_EQ(coins->offers()[2].textKey, "installGameFor100coins");
        EXPECT_EQ(coins->offers()[2].enabled, step.enabled);
        launch.rig.headless().back();
        ASSERT_TRUE(launch.closesWithin(700));

        OfferPopup* plays = launch.open(game::BuyPlaysPopup::kName);
        ASSERT_NE(plays, nullptr);
        ASSERT_EQ(plays->offers()[2].textKey, "installGameForPlays");
        EXPECT_EQ(plays->offers()[2].enabled, step.enabled);
        launch.rig.tap(plays->offerButton(2));
        if (step.enabled) {
            ASSERT_TRUE(launch.closesWithin(600));
            launch.rig.headless().frame();
            EXPECT_EQ(profile.numPlays, profile.maxPlays);
            ASSERT_TRUE(launch.rig.runUntil(
                [&] { return launch.rig.stub()->requestsFor("installApp").size() == 1; }, 3000));
            ++installReports;
            if (installedAt == 0) installedAt = profile.installedTime;
            EXPECT_GE(profile.installedTime, kStart);
        } else {
            // A dimmed offer does nothing at all: no reward, no report, the overlay stays.
            launch.rig.headless().advance(700);
            EXPECT_EQ(launch.rig.overlay(), game::BuyPlaysPopup::kName);
            EXPECT_EQ(profile.numPlays, 1);
            EXPECT_TRUE(launch.rig.stub()->requestsFor("installApp").empty());
            EXPECT_TRUE(launch.rig.platform().actions().openedUrls().empty());
        }
    }
    EXPECT_EQ(installReports, 2);
}
