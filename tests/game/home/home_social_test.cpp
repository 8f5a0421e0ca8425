// The home screen's friend invitations and the connect that may come first, against loopback
// stand-ins of the backend and the social network's Graph host, with the desktop's request
// dialog answered by taps.
#include <gtest/gtest.h>

#include "engine/app/platform.hpp"
#include "engine/core/log.hpp"
#include "engine/input/button.hpp"
#include "engine/services/social_client.hpp"
#include "game/config/edition.hpp"
#include "game/game.hpp"
#include "game/gameScripts/playerDetails.hpp"
#include "game/popups/buyPlaysPopup.hpp"
#include "game/popups/facebookPopup.hpp"
#include "game/popups/finalScoresPopup.hpp"
#include "game/screens/homeScreen.hpp"
#include "game/screens/uiBuilder.hpp"
#include "game/scripts/fileEncrypter.hpp"
#include "game/scripts/lib_facebook.hpp"
#include "game/scripts/utcTime.hpp"
#include "tests/fixtures/graph_stub.hpp"
#include "tests/fixtures/home_rig.hpp"

using engine::Json;
using fixtures::BackendAnswer;

namespace {

// The social settings come by value, so the key added here does not reach the caller's copy. Other
// keys pass through: {"login": "cancelled"} arrives with "dialogs" beside it.
engine::DeviceProfile androidPhone(Json social) {
    engine::DeviceProfile d = fixtures::GameRigOptions::englishSimulator();
    d.environment = "device";
    d.platformName = "Android";
    d.targetStore = "google";
    // Request dialogs stay up until the test taps Send or Cancel, which lets the tests look at the
    // game while one is showing.
    social["dialogs"] = "player";
    d.services = Json{{"social", social}};
    return d;
}

// The backend's answer to the sync that follows a login. Its 5 plays and its first name Quinn
// differ from what the tests put in the profile beforehand, so finding them there shows that the
// record was taken over.
Json userRecord() {
    return Json{{"fbuid", "100000111222333"}, {"userID", 42},        {"numCoins", 250},   {"numPlays", 5},
                {"totalPlays", 3},            {"playTimestamp", 0},  {"highScore", 0},    {"highScoreTime", 0},
                {"firstname", "Quinn"},       {"surname", "Tester"}, {"maxPlays", 5},     {"playSpawnTime", 600},
                {"hasInfinitePlays", 0},      {"adsRemoved", 0},     {"hasRated", 0},     {"gameSettings", Json::array()}};
}

// The game on an Android profile, with local stubs for the Graph host and the backend. The
// settings callback captures this object, so it should stay where it was built.
struct SocialHome {
    explicit SocialHome(Json social = Json::object()) {
        const engine::DeviceProfile device = androidPhone(std::move(social));
        // Worked out from the same device the rig gets, so the stub is built with the app id and
        // secret of the game's own edition.
        const game::BuildSettings settings = game::buildSettingsFor(game::editionFor(device));
        graph = std::make_unique<fixtures::GraphStub>(settings.fbAppId, settings.fbSecretId);
        fixtures::GameRigOptions options;
        options.device = device;
        options.backendUp = true;
        // The stub's address is known only once it runs, so it has to exist before the rig takes
        // these options.
        options.adjustSettings = [this](game::BuildSettings& s) {
            s.graphApiUrl = graph->baseUrl();
            s.graphPictureUrl = graph->baseUrl();
        };
        rig = std::make_unique<fixtures::HomeRig>(std::move(options));
        // Default answers for a connect that succeeds. A test that needs another outcome scripts
        // the same call again before it connects.
        rig->stub()->on("syncUserNoScores", BackendAnswer::payload(Json::array({userRecord()})));
        rig->stub()->on("getHighScoresWithTimeNoNewScore",
                        BackendAnswer::payload(Json::array({{{"fbuid", "100000111222333"},
                                                             {"first_name", "Quinn"},
                                                             {"last_name", "Tester"},
                                                             {"highScore", 1200},
                                                             {"highScoreTime", 0}}})));
    }
    game::PlayerDetails& profile() { return rig->profile(); }
    // Reads the save file rather than the profile in memory, so it shows what was really written.
    // A file that cannot be read, or one without the key, gives -1, which no real count of plays
    // equals.
    int64_t savedPlays() {
        const auto saved = game::FileEncrypter(rig->platform().files()).openAndDecrypt(game::PlayerDetails::kSaveFile);
        return saved ? saved->value("numPlays", int64_t{-1}) : -1;
    }
    // UTC time in seconds, as the profile's timestamps are; the rig's advance and runUntil take
    // milliseconds.
    int64_t now() { return rig->game().utcTime().getUtcTime(); }
    game::HomeScreen& home() { return rig->home(); }
    engine::SocialClient& social() { return rig->platform().social(); }
    // Connected as the connect overlay leaves a player: session, token, profile.
    void connectDirectly() {
        bool in = false;
        rig->game().libFacebook()->loginForPublishing([&](const game::FacebookEvent&) { in = true; });
        // A failed assertion leaves only this helper: the test goes on, with the profile still out
        // of social-network mode.
        ASSERT_TRUE(rig->runUntil([&] { return in; }, 500));
        game::PlayerDetails& p = profile();
        p.usingFacebook = true;
        p.fbuid = "100000111222333";
        // Not the Quinn of the user record: the name in the invitation text tells which way the
        // profile was filled.
        p.forename = "Robin";
        p.facebookToken = "long-lived";
        // More than 27 hours ahead, so the token does not expire during a test.
        p.facebookTokenExpiry = rig->game().utcTime().getUtcTime() + 100000;
    }

    // Declared before the rig and so destroyed after it: the stub outlives the game that sends
    // requests to it.
    std::unique_ptr<fixtures::GraphStub> graph;
    std::unique_ptr<fixtures::HomeRig> rig;
};

}  // namespace

TEST(HomeInvite, AnInviteAtFullPlaysRaisesThePlaysAboveTheMaximumUntilTheNextRefresh) {
    SocialHome s;
    ASSERT_TRUE(s.rig->startAtLoading());
    s.profile().newSave = false;
    // Done before the home screen is entered, so its first entry is already in social-network mode
    // and the invite needs no connect overlay.
    s.connectDirectly();
    ASSERT_TRUE(s.rig->goHome());
    ASSERT_EQ(s.profile().numPlays, 5);

    s.rig->tap(s.home().shopButton());
    ASSERT_TRUE(s.rig->runUntilOverlay(game::BuyPlaysPopup::kName, 200));
    s.rig->headless().advance(600);
    auto* offers = dynamic_cast<game::OfferPopup*>(s.rig->platform().scenes().overlay());
    // The offers are tapped by index, so the key is checked first: in another order the tap would
    // take a different offer.
    ASSERT_EQ(offers->offers()[3].textKey, "inviteFriendForPlays");
    s.rig->tap(offers->offerButton(3));
    ASSERT_TRUE(s.rig->runUntilOverlay("", 700));
    // The request dialog with the player's own text; the screen waits for it.
    ASSERT_TRUE(s.rig->runUntil([&] { return s.social().dialogShowing(); }, 300));
    EXPECT_TRUE(s.rig->headless().findText("Join Robin in Quillow Bingo to see if you can top their leaderboard!"));
    EXPECT_TRUE(s.home().paused());
    // Longer than the refresh interval of about a second: neither the open dialog nor a refresh
    // pays anything before the player answers.
    s.rig->headless().advance(1500);
    EXPECT_EQ(s.profile().numPlays, 5);

    ASSERT_TRUE(s.rig->headless().tapText("Send"));
    // Polled instead of read after a fixed wait, because the sixth play lasts only until the next
    // refresh. The save is then read before the clock moves again.
    ASSERT_TRUE(s.rig->runUntil([&] { return s.profile().numPlays == 6; }, 300));
    EXPECT_EQ(s.savedPlays(), 6) << "the reward is saved as it is given";
    EXPECT_FALSE(s.home().paused());
    // The report to the backend is a request of its own, so it may arrive after the play has been
    // given.
    ASSERT_TRUE(s.rig->runUntil([&] { return !s.rig->stub()->requestsFor("invitedFriend").empty(); }, 1000));
    // The next refresh brings it back to the maximum: the extra play is not kept.
    ASSERT_TRUE(s.rig->runUntil([&] { return s.profile().numPlays == 5; }, 1100));
}

TEST(HomeInvite, ACancelledInvitationGivesNothingAndTheBackKeyAsksToQuitAgain) {
    SocialHome s;
    ASSERT_TRUE(s.rig->startAtLoading());
    s.profile().newSave = false;
    s.connectDirectly();
    s.profile().numPlays = 2;
    // The count for the next play starts now. A play takes 600 seconds to come back and the test
    // lasts a few, so a change from 2 could only come from the invitation.
    s.profile().playTimestamp = s.rig->game().utcTime().getUtcTime();
    ASSERT_TRUE(s.rig->goHome());
    s.rig->tap(s.home().addFriendButton());
    ASSERT_TRUE(s.rig->runUntil([&] { return s.social().dialogShowing(); }, 300));
    ASSERT_TRUE(s.rig->headless().tapText("Cancel"));
    s.rig->headless().advance(200);
    EXPECT_EQ(s.profile().numPlays, 2);
    EXPECT_TRUE(s.rig->stub()->requestsFor("invitedFriend").empty());
    // With the dialog gone the key must reach the home screen again and open its quit question.
    s.rig->headless().back();
    EXPECT_TRUE(s.rig->runUntilOverlay("quitAppPopup", 200));
}

TEST(HomeInvite, AddFriendOutOfFacebookModeConnectsFirstThenInvitesOnReEntry) {
    SocialHome s;
    ASSERT_TRUE(s.rig->startAtLoading());
    s.profile().newSave = false;
    ASSERT_TRUE(s.rig->goHome());
    s.rig->tap(s.home().addFriendButton());
    ASSERT_TRUE(s.rig->runUntilOverlay(game::FacebookPopup::kName, 200));
    // The wish to invite is kept on the screen while the connect runs, as the invitation can only
    // be sent from social-network mode.
    EXPECT_TRUE(s.home().pendingInvite());
    // Connected: the overlay closes, the screen rebuilds itself and then asks for the invite.
    ASSERT_TRUE(s.rig->runUntil([&] { return s.home().entryCount() == 2; }, 5000));
    EXPECT_TRUE(s.profile().usingFacebook);
    ASSERT_TRUE(s.rig->runUntil([&] { return s.social().dialogShowing(); }, 800));
    // Cleared when the dialog opens; left set, it would ask for another invitation on the next
    // entry.
    EXPECT_FALSE(s.home().pendingInvite());
    // Quinn is the name in the user record, so the sync has filled the profile before the text is
    // made.
    EXPECT_TRUE(s.rig->headless().findText("Join Quinn in Quillow Bingo to see if you can top their leaderboard!"));
}

TEST(HomeInvite, TheConnectOfferConnectsWithTheBackKeyOffAndTheUserRecordBringsThePlays) {
    SocialHome s;
    ASSERT_TRUE(s.rig->startAtLoading());
    s.profile().newSave = false;
    // No plays left makes PLAY open the offers instead of a game, and lets the 5 plays of the
    // record show up clearly.
    s.profile().numPlays = 0;
    s.profile().playTimestamp = s.rig->game().utcTime().getUtcTime();
    ASSERT_TRUE(s.rig->goHome());
    ASSERT_TRUE(s.rig->headless().tapText("PLAY"));
    ASSERT_TRUE(s.rig->runUntilOverlay(game::BuyPlaysPopup::kName, 200));
    s.rig->headless().advance(600);
    auto* offers = dynamic_cast<game::OfferPopup*>(s.rig->platform().scenes().overlay());
    ASSERT_EQ(offers->offers()[1].textKey, "fbConnectForPlays");
    s.rig->tap(offers->offerButton(1));
    ASSERT_TRUE(s.rig->runUntilOverlay(game::FacebookPopup::kName, 700));
    // The connect overlay is the same one that the add-friend button opens; only this flag tells
    // the screen whether an invitation follows.
    EXPECT_FALSE(s.home().pendingInvite());
    // The back key cannot cut the connect short: had it closed the overlay before the user
    // record came, the player would be out of social-network mode.
    s.rig->headless().back();
    ASSERT_TRUE(s.rig->runUntil([&] { return s.home().entryCount() == 2; }, 5000));
    EXPECT_TRUE(s.profile().usingFacebook);
    EXPECT_EQ(s.profile().numPlays, 5) << "the plays come with the user record";
    // Nobody is invited after a connect for plays.
    s.rig->headless().advance(1500);
    EXPECT_FALSE(s.social().dialogShowing());
}

TEST(HomeInvite, AFailedConnectOpensNoDialog) {
    // The login itself is cancelled, so the connect ends before any token exchange or sync.
    SocialHome s(Json{{"login", "cancelled"}});
    ASSERT_TRUE(s.rig->startAtLoading());
    s.profile().newSave = false;
    ASSERT_TRUE(s.rig->goHome());
    s.rig->tap(s.home().addFriendButton());
    ASSERT_TRUE(s.rig->runUntilOverlay(game::FacebookPopup::kName, 200));
    // The screen is rebuilt after a failed connect too, so the entry count alone does not show
    // success; the profile does.
    ASSERT_TRUE(s.rig->runUntil([&] { return s.home().entryCount() == 2; }, 5000));
    EXPECT_FALSE(s.profile().usingFacebook);
    s.rig->headless().advance(1500);
    EXPECT_FALSE(s.social().dialogShowing());
    // The wish is dropped with the failure. Otherwise a later connect for another reason would end
    // in an invitation.
    EXPECT_FALSE(s.home().pendingInvite());
}

TEST(HomeInvite, LoggingOutEndsTheSessionAndTheScreenRebuildsWithoutTheWeek) {
    SocialHome s;
    ASSERT_TRUE(s.rig->startAtLoading());
    s.profile().newSave = false;
    s.connectDirectly();
    ASSERT_TRUE(s.rig->goHome());
    // Checked before the logout as well, so that its absence at the end is known to come from the
    // logout.
    EXPECT_TRUE(s.home().weekCountdown()->isShown());
    s.rig->tap(s.home().helpButton());
    ASSERT_TRUE(s.rig->runUntilOverlay("settingsPopup", 200));
    s.rig->headless().advance(400);
    // Starts before the tap so that the message of the logout falls inside the capture.
    engine::LogCapture log;
    ASSERT_TRUE(s.rig->headless().tapText("Facebook Logout"));
    ASSERT_TRUE(s.rig->runUntil([&] { return s.home().entryCount() == 2; }, 2000));
    EXPECT_TRUE(log.contains("Facebook logout complete"));
    EXPECT_FALSE(s.rig->game().libFacebook()->isLoggedIn());
    EXPECT_FALSE(s.profile().usingFacebook);
    // Lets the rebuilt screen's bars come to rest before the countdown is looked for.
    s.rig->headless().advance(700);
    EXPECT_FALSE(s.home().weekCountdown()->isShown());
}

TEST(HomeInvite, AConnectThatFailsAfterItsLoginInvitesNobodyAndPaysNothing) {
    // Once, a login that succeeded left the client's session behind when the token exchange
    // or the sync then failed: the screen invited on re-entry and every Send paid a play, as
    // often as the player liked.
    struct Case {
        // An empty optional leaves the default answer in place, so each case breaks one step: the
        // first stops at the token exchange, the second gets through it and stops at the sync.
        const char* what;
        std::optional<fixtures::GraphAnswer> exchange;
        std::optional<BackendAnswer> sync;
    };
    const Case cases[] = {
        {"exchange fails", fixtures::GraphAnswer::error(500, "An unexpected error has occurred."), std::nullopt},
        {"sync fails", std::nullopt, BackendAnswer::failure(2, "Unknown user")},
    };
    for (const Case& k : cases) {
        SCOPED_TRACE(k.what);
        SocialHome s;
        if (k.exchange) s.graph->on("/oauth/access_token", *k.exchange);
        if (k.sync) s.rig->stub()->on("syncUserNoScores", *k.sync);
        ASSERT_TRUE(s.rig->startAtLoading());
        s.profile().newSave = false;
        // Below the maximum of 5 on purpose: a play paid by mistake would stay visible as 3, where
        // one above the maximum would be taken back by the next refresh.
        s.profile().numPlays = 2;
        s.profile().playTimestamp = s.now();
        ASSERT_TRUE(s.rig->goHome());
        // The second round starts from whatever the first left behind, so a session that survived
        // the failure would show itself here.
        for (int loop = 1; loop <= 2; ++loop) {
            SCOPED_TRACE("loop " + std::to_string(loop));
            // Read anew in each round, because every connect adds an entry: from 1 to 2 in the
            // first round, from 2 to 3 in the second.
            const int entries = s.home().entryCount();
            s.rig->tap(s.home().addFriendButton());
            ASSERT_TRUE(s.rig->runUntilOverlay(game::FacebookPopup::kName, 200));
            ASSERT_TRUE(s.rig->runUntil([&] { return s.home().entryCount() == entries + 1; }, 5000));
            s.rig->headless().advance(1500);
            // A player would send whatever dialog came up.
            if (s.social().dialogShowing()) s.rig->headless().tapText("Send");
            s.rig->headless().advance(200);
            EXPECT_FALSE(s.profile().usingFacebook);
            // The session is checked at both levels, the game's own library and the engine's
            // client under it, because either could stay logged in without the other.
            EXPECT_FALSE(s.rig->game().libFacebook()->isLoggedIn());
            EXPECT_FALSE(s.social().loggedIn());
            EXPECT_FALSE(s.home().pendingInvite());
        }
        // One login for each round: the second tap went through a new login and did not reuse a
        // session from the first.
        EXPECT_EQ(s.social().loginCount(), 2);
        // The history also holds dialogs that have been answered, so one that came and went during
        // the loop would still be found.
        EXPECT_TRUE(s.social().dialogHistory().empty());
        EXPECT_EQ(s.profile().numPlays, 2);
        EXPECT_TRUE(s.rig->stub()->requestsFor("invitedFriend").empty());
    }
}

TEST(HomeInvite, APendingInviteWaitsUntilLastWeeksResultsAreClosed) {
    SocialHome s;
    ASSERT_TRUE(s.rig->startAtLoading());
    s.profile().newSave = false;
    ASSERT_TRUE(s.rig->goHome());
    // The user record brings a best of last week: the entry after the connect opens its results.
    Json record = userRecord();
    record["highScore"] = 1200;
    // Eight days are 691,200 seconds, more than a whole week, so the score belongs to an earlier
    // week whatever day the clock shows.
    record["highScoreTime"] = s.now() - 8 * 24 * 3600;
    // Replaces the default record before the connect starts, since the sync reads the answer
    // scripted at that moment.
    s.rig->stub()->on("syncUserNoScores", BackendAnswer::payload(Json::array({record})));
    s.rig->tap(s.home().addFriendButton());
    ASSERT_TRUE(s.rig->runUntilOverlay(game::FacebookPopup::kName, 200));
    ASSERT_TRUE(s.rig->runUntil([&] { return s.home().entryCount() == 2; }, 5000));
    ASSERT_TRUE(s.profile().usingFacebook);
    ASSERT_TRUE(s.rig->runUntilOverlay(game::FinalScoresPopup::kName, 200));

    // Well past the end of the slide: the results alone are up, and the back key does nothing.
    s.rig->headless().advance(2000);
    EXPECT_FALSE(s.social().dialogShowing());
    // Waiting must not use up the wish: it stays set through the results and the rebuild that
    // follows them.
    EXPECT_TRUE(s.home().pendingInvite());
    s.rig->headless().back();
    s.rig->headless().advance(200);
    EXPECT_EQ(s.rig->overlay(), game::FinalScoresPopup::kName);

    // Closed: the screen rebuilds itself, then invites.
    auto* results = dynamic_cast<game::FinalScoresPopup*>(s.rig->platform().scenes().overlay());
    // The close button is reached through this pointer, so the test stops here if another overlay
    // is up.
    ASSERT_NE(results, nullptr);
    s.rig->tap(results->closeButton());
    // The entries so far: the first, the one after the connect and the one after the results.
    ASSERT_TRUE(s.rig->runUntil([&] { return s.home().entryCount() == 3; }, 2000));
    EXPECT_FALSE(s.social().dialogShowing()) << "not while the bars slide in";
    ASSERT_TRUE(s.rig->runUntil([&] { return s.social().dialogShowing(); }, 700));
    EXPECT_TRUE(s.rig->overlay().empty());
    EXPECT_FALSE(s.home().pendingInvite());
    ASSERT_TRUE(s.rig->headless().tapText("Send"));
    ASSERT_TRUE(s.rig->runUntil([&] { return !s.rig->stub()->requestsFor("invitedFriend").empty(); }, 1000));
    // Exactly one dialog over three entries: the invitation was neither lost on the way nor asked
    // for twice.
    EXPECT_EQ(s.social().dialogHistory().size(), 1u);
    // The back key asks to quit over the home screen itself.
    s.rig->headless().back();
    EXPECT_TRUE(s.rig->runUntilOverlay("quitAppPopup", 200));
}

TEST(HomeInvite, TheWeeksEndWaitsForAnInvitationDialogThatIsUp) {
    SocialHome s;
    ASSERT_TRUE(s.rig->startAtLoading());
    s.profile().newSave = false;
    s.connectDirectly();
    s.profile().highScore = 1200;
    // A best made a minute ago in a week that ends in three seconds gives the screen results to
    // show when the week is over.
    s.profile().highScoreTime = s.now() - 60;
    s.profile().highScoreEndTime = s.now() + 3;  // the week ends while the dialog is up
    ASSERT_TRUE(s.rig->goHome());
    s.rig->tap(s.home().addFriendButton());
    // Comes within 300 ms, well before the three seconds are up, so the dialog is there first and
    // the week ends under it.
    ASSERT_TRUE(s.rig->runUntil([&] { return s.social().dialogShowing(); }, 300));
    // Carries the clock about two seconds past the week's end, enough for several refreshes that
    // would each have opened the results.
    s.rig->headless().advance(5000);
    EXPECT_TRUE(s.rig->overlay().empty()) << "last week's results opened under the dialog";
    ASSERT_TRUE(s.rig->headless().tapText("Cancel"));
    // Once it has gone, the next refresh opens them, and the back key stays theirs.
    ASSERT_TRUE(s.rig->runUntilOverlay(game::FinalScoresPopup::kName, 1200));
    s.rig->headless().back();
    s.rig->headless().advance(200);
    EXPECT_EQ(s.rig->overlay(), game::FinalScoresPopup::kName);
}

TEST(HomeInvite, APendingInviteWaitsForTheQuitDialogOpenedWhileTheBarsSlideIn) {
    SocialHome s;
    ASSERT_TRUE(s.rig->startAtLoading());
    s.profile().newSave = false;
    ASSERT_TRUE(s.rig->goHome());
    s.rig->tap(s.home().addFriendButton());
    ASSERT_TRUE(s.rig->runUntilOverlay(game::FacebookPopup::kName, 200));
    ASSERT_TRUE(s.rig->runUntil([&] { return s.home().entryCount() == 2; }, 5000));
    // The case depends on the key being pressed during the slide, before the waiting invitation
    // has had its turn.
    ASSERT_TRUE(s.home().busy());
    s.rig->headless().back();
    ASSERT_TRUE(s.rig->runUntilOverlay("quitAppPopup", 200));
    // Without the quit dialog the invitation would be up by now, so it is the overlay, not the
    // slide, that holds it back.
    s.rig->headless().advance(1500);
    EXPECT_FALSE(s.social().dialogShowing());
    // No, not quitting: the invitation comes now.
    s.rig->headless().back();
    ASSERT_TRUE(s.rig->runUntilOverlay("", 700));
    // The bars came to rest long ago, so only the overlay was in the way and 100 ms are enough.
    ASSERT_TRUE(s.rig->runUntil([&] { return s.social().dialogShowing(); }, 100));
    EXPECT_FALSE(s.home().pendingInvite());
}
