// The home screen's entry check of the network in social-network mode, against a backend whose
// address never answers: the screen comes up at once and leaves social-network mode when the
// check gives up, without ever asking for the week.

#include <gtest/gtest.h>

#include "engine/core/log.hpp"
#include "game/game.hpp"
#include "game/gameScripts/playerDetails.hpp"
#include "game/screens/homeScreen.hpp"
#include "game/screens/uiBuilder.hpp"
#include "game/scripts/networkConnection.hpp"
#include "game/scripts/utcTime.hpp"
#include "tests/fixtures/home_rig.hpp"
#include "tests/fixtures/silent_port.hpp"

TEST(HomeNetworkCheck, WithNoAnswerTheScreenComesUpAtOnceAndLeavesSocialModeAtTheTimeOut) {
    fixtures::SilentPort silent;
    fixtures::GameRigOptions options;
    options.adjustSettings = [&](game::BuildSettings& s) { s.backend.port = silent.port(); };
    fixtures::HomeRig rig(options);
    ASSERT_TRUE(rig.startAtLoading());
    game::PlayerDetails& p = rig.profile();
    p.newSave = false;
    p.usingFacebook = true;
    p.facebookToken = "token";
    p.facebookTokenExpiry = rig.game().utcTime().getUtcTime() + 100000;
    p.highScoreTime = rig.game().utcTime().getUtcTime() - 60;
    p.highScoreEndTime = rig.game().utcTime().getNextMondayFromUtcTime(p.highScoreTime);

    engine::LogCapture log;
    ASSERT_TRUE(rig.runUntilScene("homeScreen", 2000));
    const int64_t entered = rig.now();
    // The bars slide in and come to rest while the check still waits.
    ASSERT_TRUE(rig.goHome());
    EXPECT_LT(rig.now() - entered, game::NetworkConnection::kTimeoutMs);
    EXPECT_EQ(log.count("connection"), 0);
    EXPECT_TRUE(p.usingFacebook);
    EXPECT_EQ(rig.overlay(), "");

    ASSERT_TRUE(rig.runUntil([&] { return log.count("No connection") == 1; }, 2000));
    EXPECT_GE(rig.now() - entered, game::NetworkConnection::kTimeoutMs);
    EXPECT_FALSE(p.usingFacebook);
    rig.headless().frame();
    EXPECT_FALSE(rig.home().weekCountdown()->isShown());
    // Out of social-network mode, the once-a-second refresh never asks for the week either.
    rig.headless().advance(2500);
    EXPECT_EQ(rig.overlay(), "");
    EXPECT_EQ(log.count("lostNetwork"), 0);
}
