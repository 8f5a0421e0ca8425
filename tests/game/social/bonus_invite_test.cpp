// The bonus screen's friend invitation for coins, through the social client's request dialog.

#include <gtest/gtest.h>

#include "engine/app/platform.hpp"
#include "engine/core/log.hpp"
#include "game/game.hpp"
#include "game/gameScripts/playerDetails.hpp"
#include "game/screens/bonusScreen.hpp"
#include "game/screens/screen.hpp"
#include "game/scripts/fileEncrypter.hpp"
#include "game/scripts/lib_facebook.hpp"
#include "tests/fixtures/game_rig.hpp"
#include "tests/fixtures/graph_stub.hpp"

using engine::Json;
using fixtures::GameRig;
using fixtures::GameRigOptions;

namespace {

// The name in it is the forename that InviteRig gives the profile; change both together.
constexpr const char* kMessage = "Join Quinn in Quillow Bingo to see if you can top their leaderboard!";

// In place of the coin offers: the player takes the invitation at once.
class TakesInvite : public game::Screen {
public:
    explicit TakesInvite(game::Game& g) : Screen(g) {}

protected:
    void entered() override {
        // Set before the overlay is hidden, so the flag is already there when the bonus screen
        // carries on.
        scenes().setFlag("inviteFriendsForCoins", true);
        scenes().hideOverlay();
    }
};

struct InviteRig {
    // `socialMode`: the profile is connected; `loggedIn`: the client holds a session.
    explicit InviteRig(bool loggedIn, bool socialMode = true) {
        GameRigOptions options;
        options.device = GameRigOptions::englishSimulator();
        options.device.environment = "device";
        options.device.platformName = "Android";
        options.device.targetStore = "google";
        options.backendUp = true;
        rig = std::make_unique<GameRig>(std::move(options));
        rig->start();
        // Showing buyCoinsPopup now builds TakesInvite. The factory captures this, so an InviteRig
        // must stay at the address where it was built.
        rig->platform().scenes().registerScene("buyCoinsPopup", [this] { return std::make_unique<TakesInvite>(rig->game()); });
        EXPECT_TRUE(rig->runUntilScene("homeScreen", 3000));
        // Send goes to the social network.
        rig->platform().social().setGraphUrl(graph.baseUrl());
        profile().forename = "Quinn";
        // The starting balance for the tests: 25 after a paid invitation, still 20 after one that
        // earns nothing.
        profile().numCoins = 20;
        profile().usingFacebook = socialMode;
        if (loggedIn) {
            bool in = false;
            // The login answers through a callback, so frames have to run until it has come.
            rig->game().libFacebook()->loginForPublishing([&](const game::FacebookEvent&) { in = true; });
            EXPECT_TRUE(rig->runUntil([&] { return in; }, 500));
        }
        rig->platform().scenes().gotoScene(game::BonusScreen::kName, game::BonusScreenParams{.level = 1, .startingScore = 0});
        rig->headless().advance(700);
        // Drops what the start-up sent, so that later lookups see requests from the invitation
        // alone.
        rig->stub()->clearRequests();
    }
    game::PlayerDetails& profile() { return *rig->game().playerDetails(); }
    void takeInvite() {
        // The overlay hides itself as soon as it is entered; the 50 ms after it give the bonus
        // screen time to act on the flag.
        rig->platform().scenes().showOverlay("buyCoinsPopup");
        rig->headless().advance(50);
    }
    int64_t savedCoins() {
        // Reads the save file back instead of the profile in memory. A missing file and a record
        // without coins both give -1, which no test takes for a balance.
        const auto saved = game::FileEncrypter(rig->platform().files()).openAndDecrypt(game::PlayerDetails::kSaveFile);
        return saved ? saved->value("numCoins", int64_t{-1}) : -1;
    }
    std::string coinBox() {
        for (const engine::SeenObject& seen : rig->headless().findNamed("coinsAvailable")) return seen.text;
        return "(coin box not shown)";
    }
    bool reported() {
        // Stops at the first report, or gives false after 500 ms without one, so a test that
        // expects no report watches for that whole time.
        return rig->runUntil([&] { return !rig->stub()->requestsFor("invitedFriendForCoins").empty(); }, 500);
    }

    // Declared before rig and therefore destroyed after it: the game is gone before the server it
    // talks to.
    fixtures::GraphStub graph{"464535981826139", "26636798c25148bc34ce3949d66a33b8"};
    std::unique_ptr<GameRig> rig;
};

}  // namespace

TEST(BonusInvite, ASentInvitationIsReportedAndPaysFiveCoinsAtOnce) {
    InviteRig r(true);
    r.takeInvite();
    ASSERT_TRUE(r.rig->platform().social().dialogShowing());
    EXPECT_TRUE(r.rig->headless().findText(kMessage));
    ASSERT_TRUE(r.rig->headless().tapText("Send"));
    r.rig->headless().advance(50);
    // 20 coins and 5 for the invitation. Memory, save file and coin box are all compared before
    // the test waits for the backend report, so the payment does not depend on it.
    EXPECT_EQ(r.profile().numCoins, 25);
    EXPECT_EQ(r.savedCoins(), 25);
    EXPECT_EQ(r.coinBox(), "25");
    EXPECT_TRUE(r.reported());
    ASSERT_EQ(r.rig->platform().social().dialogHistory().size(), 1u);
    EXPECT_EQ(r.rig->platform().social().dialogHistory()[0].params,
              (game::FacebookParams{{"message", kMessage}}));
    // The back key is the screen's again: at level 1 it goes home.
    r.rig->headless().back();
    EXPECT_TRUE(r.rig->runUntilScene("homeScreen", 1000));
}

TEST(BonusInvite, ACancelledInvitationEarnsNothingAndTheBackKeyComesBack) {
    for (bool byBackKey : {false, true}) {
        // Both ways out of the dialog have to end alike, so the checks below are shared.
        SCOPED_TRACE(byBackKey ? "back key" : "Cancel");
        InviteRig r(true);
        r.takeInvite();
        ASSERT_TRUE(r.rig->platform().social().dialogShowing());
        if (byBackKey) {
            r.rig->headless().back();
        } else {
            ASSERT_TRUE(r.rig->headless().tapText("Cancel"));
        }
        r.rig->headless().advance(100);
        EXPECT_FALSE(r.rig->platform().social().dialogShowing());
        EXPECT_EQ(r.rig->platform().scenes().currentName(), game::BonusScreen::kName);  // the dialog took the key
        EXPECT_EQ(r.profile().numCoins, 20);
        EXPECT_FALSE(r.reported());
        // The same key as before, but with the dialog gone it reaches the screen, which goes home.
        r.rig->headless().back();
        EXPECT_TRUE(r.rig->runUntilScene("homeScreen", 1000));
    }
}

TEST(BonusInvite, WithoutASessionOrOutOfSocialModeNoDialogComesAndTheBackKeyStaysTheScreens) {
    struct Case {
        const char* what;
        bool loggedIn, socialMode;
        // Null where the case expects no particular log line.
        const char* line;
    };
    const Case cases[] = {
        {"connected without a session", false, true, "Error processing Facebook show dialog, not currently logged in"},
        // What a connect that failed after its login used to leave behind.
        {"a session out of social mode", true, false, nullptr},
    };
    for (const Case& k : cases) {
        SCOPED_TRACE(k.what);
        InviteRig r(k.loggedIn, k.socialMode);
        // Starts after the rig is up, so a line found in it comes from the invitation and not from
        // the start.
        engine::LogCapture log;
        r.takeInvite();
        r.rig->headless().advance(100);
        EXPECT_FALSE(r.rig->platform().social().dialogShowing());
        // The history is checked as well, since a dialog that opened and closed again would no
        // longer be showing.
        EXPECT_TRUE(r.rig->platform().social().dialogHistory().empty());
        if (k.line) EXPECT_TRUE(log.contains(k.line));
        EXPECT_EQ(r.profile().numCoins, 20);
        EXPECT_FALSE(r.reported());
        r.rig->headless().back();
        EXPECT_TRUE(r.rig->runUntilScene("homeScreen", 1000));
    }
}
