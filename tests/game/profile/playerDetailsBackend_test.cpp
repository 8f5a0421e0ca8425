// The profile's reports on the real wire: a loopback stand-in for the backend records what
// arrives.

#include <gtest/gtest.h>

#include <algorithm>
#include <map>
#include <string>
#include <utility>
#include <vector>

#include "engine/core/log.hpp"
#include "game/gameScripts/kumulosReports.hpp"
#include "profileSupport.hpp"
#include "tests/fixtures/backend_rig.hpp"

using game::PlayerDetails;
using profile_test::kWednesday;
using profile_test::TempDocuments;

namespace {

using Sent = std::vector<std::pair<std::string, std::map<std::string, std::string>>>;

// What reached the backend, sorted: requests in flight together may arrive in any order.
Sent received(const fixtures::BackendStub& stub) {
    Sent sent;
    for (const fixtures::BackendRequest& request : stub.requests()) {
        // Keeps only the method and its parameters, which is what the expected lists spell out.
        sent.emplace_back(request.methodName, request.params());
    }
    // Sorts by method name and then by parameters, so expected lists must be written in that same
    // order to compare equal.
    std::sort(sent.begin(), sent.end());
    return sent;
}

// The members are declared in the order they depend on each other: the reports use the rig's api
// and the profile uses the encrypter, the reports and the game details, so the profile comes last
// and is destroyed first. Its clock always answers kWednesday, which makes the reported times
// predictable.
struct WiredProfile {
    explicit WiredProfile(fixtures::BackendRigOptions options = {}) : rig(options) {}

    fixtures::BackendRig rig;
    TempDocuments docs;
    game::FileEncrypter encrypter{docs.files()};
    game::KumulosReports reports{rig.api};
    game::GameDetails gameDetails;
    PlayerDetails profile{{.encrypter = encrypter,
                           .reports = reports,
                           .gameDetails = gameDetails,
                           .utcTime = [] { return kWednesday; }},
                          {},
                          {}};

    // A round with a new best, one without, and two rewards.
    void playTwoRoundsAndTakeTwoRewards() {
        // The coins run 50 - 30 + 2 + 5, and the two rewards together add 100, which gives the 127
        // expected below.
        profile.numCoins = 50;
        profile.playedGameWithCoins(false, 30);
        profile.gameFinished(2, 1500000);
        profile.playedGameWithCoins(true, 0);
        // Repeats the first round's score, which is no new best, so just one saveScoreWithTime is
        // expected from the two rounds.
        profile.gameFinished(5, 1500000);
        profile.justRated();
        profile.installAppForCoins();
    }
};

}  // namespace

TEST(PlayerDetailsBackend, RoundsAreReportedOnlyWhileConnectedAndRewardsAlways) {
    const std::string when = std::to_string(kWednesday);
    // Without a connection only these two reports go out; their parameter lists are empty.
    const Sent rewards = {{"installAppForCoins", {}}, {"ratedApp", {}}};
    Sent connected = {
        {"gameFinished", {{"coinReward", "2"}}},
        {"gameFinished", {{"coinReward", "5"}}},
        {"installAppForCoins", {}},
        {"playedGameWithCoins", {{"coinsSpent", "0"}, {"freePlay", "1"}}},
        {"playedGameWithCoins", {{"coinsSpent", "30"}, {"freePlay", "0"}}},
        {"ratedApp", {}},
        {"saveScoreWithTime", {{"highScore", "1500000"}, {"highScoreTime", when}}},
    };
    for (bool usingFacebook : {false, true}) {
        SCOPED_TRACE(usingFacebook ? "connected" : "offline");
        // A new rig for each pass, so the offline requests are not counted among the connected
        // ones.
        WiredProfile wired;
        wired.profile.usingFacebook = usingFacebook;
        wired.playTwoRoundsAndTakeTwoRewards();
        // The reports are sent while the game goes on, so they must have finished before the
        // stub's list is compared.
        ASSERT_TRUE(wired.rig.pumpIdle());
        EXPECT_EQ(received(wired.rig.stub), usingFacebook ? connected : rewards);
        for (const fixtures::BackendRequest& request : wired.rig.stub.requests()) {
            EXPECT_TRUE(request.signedWith(fixtures::BackendRig::kSecretKey));
        }
    }
}

TEST(PlayerDetailsBackend, AFailedReportChangesNothingAndIsNotRetried) {
    // The backend is down from the start, so each report made while playing fails.
    WiredProfile wired({.backendUp = false});
    wired.profile.usingFacebook = true;
    engine::LogCapture log;
    wired.playTwoRoundsAndTakeTwoRewards();
    ASSERT_TRUE(wired.rig.pumpIdle());
    // Lets a good while pass and pumps again, so that a late effect of the failures on the profile
    // would show in the checks below.
    wired.rig.advance(60000);
    ASSERT_TRUE(wired.rig.pumpIdle());

    EXPECT_EQ(wired.rig.stub.requestCount(), 0u);
    EXPECT_EQ(wired.profile.numCoins, 50 - 30 + 2 + 5 + 100);
    EXPECT_EQ(wired.profile.highScore, 1500000);
    EXPECT_EQ(wired.profile.numPlays, 5);
    // Failed reports do not disconnect the player.
    EXPECT_TRUE(wired.profile.usingFacebook);
    // The file is read back on its own because saving must not wait for a report to succeed: coins
    // and best score are on disk although the backend heard nothing.
    std::optional<engine::Json> saved = wired.encrypter.openAndDecrypt("1.bin");
    ASSERT_TRUE(saved);
    EXPECT_EQ((*saved)["numCoins"], 127);
    EXPECT_EQ((*saved)["highScore"], 1500000);
}

TEST(PlayerDetailsBackend, AnEditionWithoutTheBackendSendsNothing) {
    WiredProfile wired({.removeKumulos = true});
    // Connected on purpose: the rounds would be reported in another edition, so the silence comes
    // from the edition and not from being offline.
    wired.profile.usingFacebook = true;
    wired.playTwoRoundsAndTakeTwoRewards();
    wired.rig.advance(200);
    ASSERT_TRUE(wired.rig.pumpIdle());
    EXPECT_EQ(wired.rig.stub.requestCount(), 0u);
    // The same 127 as with a backend that is down: coins are counted on the device, whether or not
    // reports exist.
    EXPECT_EQ(wired.profile.numCoins, 127);
}
