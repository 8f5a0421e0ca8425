// The connect overlay in the headless runner against a loopback Graph stand-in and a loopback
// backend stand-in: login, token exchange, backend sync, every failure, the close rules, late
// results, the loading screen's reconnect and the profile's score post.

#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <sstream>

#include "engine/app/platform.hpp"
#include "engine/core/log.hpp"
#include "engine/display/image.hpp"
#include "game/config/edition.hpp"
#include "game/game.hpp"
#include "game/gameScripts/playerDetails.hpp"
#include "game/popups/facebookPopup.hpp"
#include "game/screens/screen.hpp"
#include "game/scripts/fileEncrypter.hpp"
#include "game/scripts/lib_facebook.hpp"
#include "game/scripts/likeCheck.hpp"
#include "game/scripts/utcTime.hpp"
#include "tests/fixtures/game_rig.hpp"
#include "tests/fixtures/graph_stub.hpp"
#include "tests/fixtures/temp_dir.hpp"

using engine::Json;
using fixtures::BackendAnswer;
using fixtures::GameRig;
using fixtures::GameRigOptions;
using fixtures::GraphAnswer;
using fixtures::GraphStub;
using game::FacebookPopup;

namespace {

// What the phone's client hands out at login. It differs from the long-lived token, so a test can
// tell which of the two a request carried.
constexpr const char* kDeviceToken = "DeviceShortLivedTokenK3v8Qw2Zr7";

// The argument scripts the phone's social client, for instance how its logins end; the access
// token is added to whatever is passed in.
engine::DeviceProfile androidPhone(Json social = Json::object()) {
    engine::DeviceProfile d = GameRigOptions::englishSimulator();
    d.name = "android-test";
    d.environment = "device";
    d.platformName = "Android";
    d.targetStore = "google";
    social["accessToken"] = kDeviceToken;
    d.services = Json{{"social", social}};
    return d;
}

// The user record the backend answers a sync with.
Json userRecord() {
    // Coins and forename differ from those of a fresh profile, which has 0 coins and the forename
    // "Your", so a test can see whether the record was applied. The kinds are mixed as well:
    // numPlays is text, and flags such as hasRated are 0 or 1.
    return Json{{"fbuid", "100000111222333"}, {"userID", 42},          {"numCoins", 250},   {"numPlays", "5"},
                {"totalPlays", 17},           {"playTimestamp", 0},    {"highScore", 9000}, {"highScoreTime", 0},
                {"firstname", "Quinn"},       {"surname", "Tester"},   {"maxPlays", 5},     {"playSpawnTime", 600},
                {"hasInfinitePlays", 0},      {"adsRemoved", 0},       {"hasRated", 1},
                {"gameSettings", Json::array({Json{{"roundLengthMS", 90000}}})}};
}

// An empty scene to open the overlay over, away from the home screen's own doings.
class StageScene : public game::Screen {
public:
    explicit StageScene(game::Game& g) : Screen(g) {}
    int overlaysEnded = 0;

protected:
    void overlayEnded(const std::string&) override { ++overlaysEnded; }
};

struct ConnectRig {
    explicit ConnectRig(engine::DeviceProfile device = androidPhone(), std::optional<std::filesystem::path> dataDir = {})
        : graph(settingsOf(device).fbAppId, settingsOf(device).fbSecretId) {
        GameRigOptions options;
        // Moved from here and no earlier: the initialiser of graph above still reads the device.
        options.device = std::move(device);
        options.backendUp = true;
        options.dataDir = std::move(dataDir);
        // Sends both Graph addresses to the loopback server. The lambda captures this, so the rig
        // must not be moved.
        options.adjustSettings = [this](game::BuildSettings& s) {
            s.graphApiUrl = graph.baseUrl();
            s.graphPictureUrl = graph.baseUrl();
        };
        rig = std::make_unique<GameRig>(std::move(options));
        // Syncs succeed unless a test sets another answer, which replaces this one.
        rig->stub()->on("syncUserNoScores", BackendAnswer::payload(Json::array({userRecord()})));
    }
    // Static because it is called while the members are still being initialised.
    static game::BuildSettings settingsOf(const engine::DeviceProfile& d) {
        return game::buildSettingsFor(game::editionFor(d));
    }

    // Starts the game and stops on an empty scene of the test's.
    void toStage() {
        rig->start([](game::Game& g, engine::Platform& p) {
            p.scenes().registerScene("stage", [&g] { return std::make_unique<StageScene>(g); });
        });
        // The start has to run through to the home screen before the scene can be changed. A
        // failed ASSERT leaves this helper only; the calling test goes on.
        ASSERT_TRUE(rig->runUntilScene("homeScreen", 3000));
        rig->platform().scenes().gotoScene("stage");
        ASSERT_TRUE(rig->runUntilScene("stage", 500));
        // Forgets the start-up's requests, so the counts in the tests begin at the stage.
        rig->stub()->clearRequests();
    }
    void open(FacebookPopup::Params params = {}) {
        rig->platform().scenes().showOverlay(FacebookPopup::kName, params);
        // One frame brings the overlay up. The login comes later, which leaves time for a back key
        // before it.
        rig->headless().frame();
        ASSERT_EQ(overlayName(), FacebookPopup::kName);
    }
    std::string overlayName() { return rig->platform().scenes().overlayName(); }
    // The limit is in milliseconds of the rig's time, and the default leaves room for three login
    // attempts. False means that the overlay was still up at the end.
    bool runUntilClosed(int64_t maxMs = 5000) {
        return rig->runUntil([&] { return overlayName().empty(); }, maxMs);
    }
    FacebookPopup* popup() {
        // Null if there is no such scene or it has another type. The popup can still be found
        // after its overlay has closed, and some tests read its state then.
        return dynamic_cast<FacebookPopup*>(rig->platform().scenes().find(FacebookPopup::kName));
    }
    game::PlayerDetails& profile() { return *rig->game().playerDetails(); }
    // Whether the game's client holds a session (and, on a device, the phone's client too).
    bool loggedIn() {
        const bool game = rig->game().libFacebook()->isLoggedIn();
        // The two clients must agree on a device, or a logout would have reached just one of them.
        // In the simulator the phone's client takes no part in the login, so it is not compared.
        if (!rig->game().libFacebook()->runningInSimulator()) EXPECT_EQ(rig->platform().social().loggedIn(), game);
        return game;
    }
    // A session the client already holds, as an earlier login leaves it.
    void logInDirectly() {
        // Uses the game's client directly, without the overlay, so the profile stays out of
        // Facebook mode while a session exists. It also takes the first entry of a scripted login
        // list.
        bool in = false;
        rig->game().libFacebook()->loginForPublishing([&](const game::FacebookEvent&) { in = true; });
        ASSERT_TRUE(rig->runUntil([&] { return in; }, 500));
        ASSERT_TRUE(loggedIn());
    }
    Json savedProfile() {
        // Decrypts the file on disk, so changes that were made in memory and not saved do not
        // show. Without a readable file the result is a null value, which can still be compared.
        const auto record = game::FileEncrypter(rig->platform().files()).openAndDecrypt(game::PlayerDetails::kSaveFile);
        return record.value_or(Json());
    }
    int64_t utcNow() { return rig->game().utcTime().getUtcTime(); }

    // Declared before rig, so it is ready when the game's settings ask for its address and is
    // still there while the game shuts down.
    GraphStub graph;
    std::unique_ptr<GameRig> rig;
};

}  // namespace

TEST(ConnectFlow, AFullConnectAppliesTheUserRecordAndSavesInFacebookMode) {
    ConnectRig c;
    c.toStage();
    engine::LogCapture log;
    c.open();
    // Closing is the last step: by then the login, the exchange and the sync have been made and
    // the record is applied.
    ASSERT_TRUE(c.runUntilClosed());

    // The login, then the exchange with its four fields in order.
    EXPECT_EQ(c.rig->platform().social().loginCount(), 1);
    EXPECT_EQ(c.rig->platform().social().permissions(), std::vector<std::string>{"publish_actions"});
    const auto exchanges = c.graph.requestsFor("/oauth/access_token");
    ASSERT_EQ(exchanges.size(), 1u);
    EXPECT_EQ(exchanges[0].method, "GET");
    const game::BuildSettings& s = c.rig->buildSettings();
    EXPECT_EQ(exchanges[0].query, (std::vector<std::pair<std::string, std::string>>{{"client_id", s.fbAppId},
                                                                                     {"client_secret", s.fbSecretId},
                                                                                     {"grant_type", "fb_exchange_token"},
                                                                                     {"fb_exchange_token", kDeviceToken}}));
    // The sync with the long-lived token and the profile's values as they were.
    const auto syncs = c.rig->stub()->requestsFor("syncUserNoScores");
    ASSERT_EQ(syncs.size(), 1u);
    EXPECT_EQ(syncs[0].param("accessToken"), GraphStub::kLongLivedToken);
    // The sync sends the fresh profile's 0 coins and 5 plays, and no user ID is known yet. The 250
    // coins below can therefore come from the answer alone.
    EXPECT_EQ(syncs[0].param("numCoins"), "0");
    EXPECT_EQ(syncs[0].param("numPlays"), "5");
    EXPECT_EQ(syncs[0].param("hasUserID"), "false");

    game::PlayerDetails& p = c.profile();
    EXPECT_TRUE(p.usingFacebook);
    EXPECT_EQ(p.numCoins, 250);
    EXPECT_EQ(p.forename, "Quinn");
    EXPECT_TRUE(p.hasRated);
    EXPECT_EQ(p.facebookToken, GraphStub::kLongLivedToken);
    // A token counts as expired one minute before its lifetime ends, hence the 60 seconds taken
    // off.
    EXPECT_EQ(*p.facebookTokenExpiry, GraphStub::kLifetime + c.utcNow() - 60);
    const Json saved = c.savedProfile();
    // The defaults passed to value differ from the expected values, so a key missing from the save
    // fails the test.
    EXPECT_EQ(saved.value("usingFacebook", false), true);
    EXPECT_EQ(saved.value("numCoins", 0), 250);
    EXPECT_EQ(saved.value("fbuid", ""), "100000111222333");
    EXPECT_FALSE(log.contains("Could not log into Facebook"));
    EXPECT_FALSE(log.contains("getUser failed"));
}

TEST(ConnectFlow, TheSimulatorConnectsWithItsPresetToken) {
    ConnectRig c(GameRigOptions::englishSimulator());
    c.toStage();
    c.open();
    ASSERT_TRUE(c.runUntilClosed());
    // In the simulator the phone's client is never asked; the preset token from the build settings
    // goes straight into the exchange.
    EXPECT_EQ(c.rig->platform().social().loginCount(), 0);
    const auto exchanges = c.graph.requestsFor("/oauth/access_token");
    ASSERT_EQ(exchanges.size(), 1u);
    EXPECT_EQ(exchanges[0].field("fb_exchange_token"), c.rig->buildSettings().fbAccessToken);
    EXPECT_TRUE(c.profile().usingFacebook);
    EXPECT_EQ(c.profile().numCoins, 250);
}

TEST(ConnectFlow, ALifetimeOf600SecondsExpires540SecondsFromNow) {
    ConnectRig c;
    c.graph.setLongLivedToken("LongLived600", 600);
    c.toStage();
    c.open();
    // Stops as soon as the expiry is set instead of at the closing, so the clock is read close to
    // the moment it was computed from: 600 - 60 = 540.
    ASSERT_TRUE(c.rig->runUntil([&] { return c.profile().facebookTokenExpiry.has_value(); }, 3000));
    EXPECT_EQ(*c.profile().facebookTokenExpiry, c.utcNow() + 540);
    EXPECT_EQ(c.profile().facebookToken, "LongLived600");
}

TEST(ConnectFlow, ThreeRefusedExchangesMeanThreeLoginsAndTheEndOutOfFacebookMode) {
    ConnectRig c;
    // Status 400 counts as a refused token, which is worth a new login. The answer holds for all
    // requests to this path, so all three attempts meet it.
    c.graph.on("/oauth/access_token", GraphAnswer::error(400, "Invalid OAuth access token."));
    c.toStage();
    c.profile().usingFacebook = true;  // as loaded for a reconnect
    engine::LogCapture log;
    c.open();
    ASSERT_TRUE(c.runUntilClosed());
    EXPECT_EQ(c.rig->platform().social().loginCount(), 3);
    EXPECT_EQ(c.graph.count("/oauth/access_token"), 3);
    EXPECT_EQ(log.count("FB login attempt 1"), 1);
    EXPECT_EQ(log.count("FB login attempt 2"), 1);
    // Two lines for three logins: the first two failures announce a retry, and the third ends in
    // "Could not log into Facebook" instead.
    EXPECT_EQ(log.count("FB login attempt"), 2);
    EXPECT_EQ(log.count("Could not log into Facebook"), 1);
    EXPECT_FALSE(c.profile().usingFacebook);
    EXPECT_FALSE(c.loggedIn());
    EXPECT_TRUE(c.rig->stub()->requestsFor("syncUserNoScores").empty());
}

TEST(ConnectFlow, ARefusedExchangeIsTriedAgainAfterALogout) {
    ConnectRig c;
    c.graph.onNext("/oauth/access_token", GraphAnswer::error(400, "expired"));
    c.toStage();
    c.open();
    ASSERT_TRUE(c.runUntilClosed());
    EXPECT_EQ(c.rig->platform().social().loginCount(), 2);
    EXPECT_TRUE(c.profile().usingFacebook);
    EXPECT_EQ(c.popup()->attempts(), 2);
}

TEST(ConnectFlow, AnExchangeAnswerThatIsNotTheTokenFormFailsAtOnce) {
    struct Case {
        const char* what;
        GraphAnswer answer;
    };
    // None of these answers is a refusal, so a new login would not help: the connect ends after
    // one login and without a retry line. Status 500 belongs here, unlike the 400 that starts
    // another attempt.
    const Case cases[] = {
        {"no expires marker", GraphAnswer::text("access_token=LongLivedNoExpiry")},
        {"no token marker", GraphAnswer::text("token=abc&expires=5000")},
        {"empty body", GraphAnswer::text("")},
        {"lifetime not a number", GraphAnswer::text("access_token=abc&expires=soon")},
        {"server error", GraphAnswer::error(500, "An unexpected error has occurred.")},
        {"JSON instead of the form", GraphAnswer::json({{"access_token", "abc"}, {"expires_in", 5000}})},
    };
    for (const Case& k : cases) {
        SCOPED_TRACE(k.what);
        ConnectRig c;
        c.graph.on("/oauth/access_token", k.answer);
        c.toStage();
        c.profile().usingFacebook = true;
        engine::LogCapture log;
        c.open();
        ASSERT_TRUE(c.runUntilClosed());
        EXPECT_EQ(c.rig->platform().social().loginCount(), 1);
        EXPECT_EQ(log.count("Could not log into Facebook"), 1);
        EXPECT_EQ(log.count("FB login attempt"), 0);
        EXPECT_FALSE(c.profile().usingFacebook);
        EXPECT_FALSE(c.loggedIn()) << "the login's session outlived the failed exchange";
        EXPECT_FALSE(c.profile().facebookToken);
        EXPECT_TRUE(c.rig->stub()->requestsFor("syncUserNoScores").empty());
    }
}

TEST(ConnectFlow, ExchangeAnswersAreReadBetweenTheirMarkers) {
    struct Case {
        std::string body;
        std::optional<std::string> token;
        int64_t lifetime;
    };
    // The token runs from its marker to "&expires=", and the lifetime follows up to the next field
    // or the line end. In the second row that gives "ABC" and 600, with machine_id ignored.
    // Nothing comes back for an empty token, a lifetime that is zero, negative or has trailing
    // letters, or the markers in reverse order.
    const Case cases[] = {
        {"access_token=ABC123&expires=5183944", "ABC123", 5183944},
        {"access_token=ABC&expires=600&machine_id=xyz", "ABC", 600},
        {"machine_id=1&access_token=T0k&expires=60\n", "T0k", 60},
        {"access_token=&expires=600", std::nullopt, 0},
        {"access_token=ABC&expires=0", std::nullopt, 0},
        {"access_token=ABC&expires=-5", std::nullopt, 0},
        {"access_token=ABC&expires=60x", std::nullopt, 0},
        {"expires=600&access_token=ABC", std::nullopt, 0},
    };
    for (const Case& k : cases) {
        SCOPED_TRACE(k.body);
        const auto got = FacebookPopup::parseExchangeAnswer(k.body);
        // An ASSERT, because the lines below dereference both values once either is known to be
        // there.
        ASSERT_EQ(got.has_value(), k.token.has_value());
        if (got) {
            EXPECT_EQ(got->token, *k.token);
            EXPECT_EQ(got->lifetime, k.lifetime);
        }
    }
}

TEST(ConnectFlow, LoginFailuresAreRetriedOrEndTheConnect) {
    struct Case {
        const char* what;
        Json login;
        int logins;
        bool connected;
        std::vector<std::string> lines;
    };
    // "error" is tried again up to three logins, while "cancelled" and "failed" end the connect at
    // the first. A list answers the logins one after the other.
    const Case cases[] = {
        {"three errors", "error", 3, false, {"FB login attempt 1", "FB login attempt 2", "Could not log into Facebook"}},
        {"an error, then a session", Json::array({"error", "success"}), 2, true, {"FB login attempt 1"}},
        {"cancelled", "cancelled", 1, false, {"Unhandled event phase: loginCancelled"}},
        {"failed", "failed", 1, false, {"Unhandled event phase: loginFailed"}},
    };
    for (const Case& k : cases) {
        SCOPED_TRACE(k.what);
        ConnectRig c(androidPhone(Json{{"login", k.login}}));
        c.toStage();
        c.profile().usingFacebook = true;
        engine::LogCapture log;
        c.open();
        ASSERT_TRUE(c.runUntilClosed());
        EXPECT_EQ(c.rig->platform().social().loginCount(), k.logins);
        EXPECT_EQ(c.profile().usingFacebook, k.connected);
        EXPECT_EQ(c.loggedIn(), k.connected);
        for (const auto& line : k.lines) EXPECT_EQ(log.count(line), 1) << line;
        // Only a login that succeeded leads on to the exchange, so the failing rows never reach
        // the Graph.
        EXPECT_EQ(c.graph.count("/oauth/access_token"), k.connected ? 1 : 0);
    }
}

TEST(ConnectFlow, TheBackKeyDuringTheSpinnerClosesAtOnceOutOfFacebookMode) {
    ConnectRig c;
    c.toStage();
    c.profile().usingFacebook = true;
    c.open();
    // Long enough for the spinner to turn, yet still before the login is due.
    c.rig->headless().advance(200);
    const engine::Image* spinner = c.popup()->spinner();
    EXPECT_GT(spinner->rotation, 0);  // turning
    c.rig->headless().back();
    EXPECT_TRUE(c.popup()->closing());
    // Checked straight after the key, while the overlay is still closing: Facebook mode ends with
    // the press and not with the end of the animation.
    EXPECT_FALSE(c.profile().usingFacebook);
    ASSERT_TRUE(c.runUntilClosed(700));
    // Runs on past the moment when the login would have come, to show that closing called it off.
    c.rig->headless().advance(1000);
    // Closed before the login was due: nothing was asked of the network.
    EXPECT_EQ(c.rig->platform().social().loginCount(), 0);
    EXPECT_TRUE(c.graph.requests().empty());
    EXPECT_EQ(spinner->rotation, 0);  // stopped
}

TEST(ConnectFlow, AnOpenerCanSwitchTheBackKeyOff) {
    ConnectRig c;
    // The held answer keeps the overlay waiting, so there is something open for the back key to
    // act on.
    c.graph.on("/oauth/access_token", GraphAnswer::exchange("LongLivedSlow", 5000).stalled());
    c.toStage();
    c.open({.backKeyCloses = false});
    ASSERT_TRUE(c.rig->runUntil([&] { return c.graph.count("/oauth/access_token") == 1; }, 2000));
    c.rig->headless().back();
    EXPECT_FALSE(c.popup()->closing());
    EXPECT_EQ(c.overlayName(), FacebookPopup::kName);
    // The ignored key must not have harmed the connect: once the answer arrives it finishes as
    // usual.
    c.graph.releaseStalled();
    ASSERT_TRUE(c.runUntilClosed());
    EXPECT_TRUE(c.profile().usingFacebook);
}

TEST(ConnectFlow, AFailedOrEmptySyncKeepsTheLocalProfileOutOfFacebookMode) {
    struct Case {
        const char* what;
        std::optional<BackendAnswer> answer;
        engine::DeviceProfile device;
    };
    engine::DeviceProfile noBackend = androidPhone();
    noBackend.targetStore = "none";  // the edition whose backend requests are answered locally
    const Case cases[] = {
        {"backend failure", BackendAnswer::failure(2, "Unknown user"), androidPhone()},
        {"HTTP error", BackendAnswer::httpStatus(500, "oops"), androidPhone()},
        {"no payload", BackendAnswer::withoutPayload(), androidPhone()},
        {"an empty list", BackendAnswer::payload(Json::array()), androidPhone()},
        {"edition without the backend", std::nullopt, noBackend},
    };
    for (const Case& k : cases) {
        SCOPED_TRACE(k.what);
        ConnectRig c(k.device);
        if (k.answer) c.rig->stub()->on("syncUserNoScores", *k.answer);
        c.toStage();
        c.profile().numCoins = 33;
        c.profile().usingFacebook = true;
        // Taken from disk, where the 33 coins set above were not saved. The later comparison
        // therefore fails if a failed sync writes the profile.
        const Json savedBefore = c.savedProfile();
        engine::LogCapture log;
        c.open();
        ASSERT_TRUE(c.runUntilClosed());
        EXPECT_EQ(log.count("getUser failed ... Loading local savedata..."), 1);
        EXPECT_FALSE(c.profile().usingFacebook);
        EXPECT_FALSE(c.loggedIn()) << "the login's session outlived the failed sync";
        EXPECT_EQ(c.profile().numCoins, 33);
        // The forename of a fresh profile, so no part of a user record was taken over.
        EXPECT_EQ(c.profile().forename, "Your");
        EXPECT_EQ(c.savedProfile(), savedBefore);
        // The token was obtained before the sync and stays known.
        EXPECT_EQ(c.profile().facebookToken, GraphStub::kLongLivedToken);
    }
}

TEST(ConnectFlow, EveryWayTheConnectEndsUnconnectedEndsTheSessionItFound) {
    // A session the client still holds when the overlay opens (logged in, out of social mode)
    // must not survive a connect that fails, whichever step fails.
    struct Case {
        const char* what;
        Json login;
        std::optional<GraphAnswer> exchange;
        std::optional<BackendAnswer> sync;
        bool backKey;
        bool connected;
    };
    // In the lists the first login entry serves logInDirectly, and the connect itself gets the
    // second. An "error" at the end goes on answering, so all three attempts of that row fail.
    const Case cases[] = {
        {"connected", "success", std::nullopt, std::nullopt, false, true},
        {"back key before the login", "success", std::nullopt, std::nullopt, true, false},
        {"login cancelled", Json::array({"success", "cancelled"}), std::nullopt, std::nullopt, false, false},
        {"login failed three times", Json::array({"success", "error"}), std::nullopt, std::nullopt, false, false},
        {"exchange failed", "success", GraphAnswer::error(500, "down"), std::nullopt, false, false},
        {"exchange refused three times", "success", GraphAnswer::error(400, "expired"), std::nullopt, false, false},
        {"sync failed", "success", std::nullopt, BackendAnswer::failure(2, "Unknown user"), false, false},
    };
    for (const Case& k : cases) {
        SCOPED_TRACE(k.what);
        ConnectRig c(androidPhone(Json{{"login", k.login}}));
        if (k.exchange) c.graph.on("/oauth/access_token", *k.exchange);
        if (k.sync) c.rig->stub()->on("syncUserNoScores", *k.sync);
        c.toStage();
        c.logInDirectly();
        c.open();
        if (k.backKey) {
            // Early enough that the connect has not logged in itself; the session to be ended is
            // the one from logInDirectly.
            c.rig->headless().advance(100);
            c.rig->headless().back();
        }
        ASSERT_TRUE(c.runUntilClosed());
        // Gives the logout time to arrive in both clients before they are compared.
        c.rig->headless().advance(100);
        EXPECT_EQ(c.profile().usingFacebook, k.connected);
        EXPECT_EQ(c.loggedIn(), k.connected);
    }
}

TEST(ConnectFlow, AConnectStillUnderWayKeepsItsSessionUntilItFailsUnlessALaterOneConnected) {
    for (bool reopened : {false, true}) {
        SCOPED_TRACE(reopened ? "a later opening connected meanwhile" : "alone");
        ConnectRig c;
        // Set for one request: the first opening gets this failure, held back until it is
        // released, and a second opening gets the normal answer.
        c.graph.onNext("/oauth/access_token", GraphAnswer::error(500, "down").stalled());
        c.toStage();
        c.open();
        // The request has to be out before the back key is pressed. Earlier, the key would call
        // off the login and nothing would be left under way.
        ASSERT_TRUE(c.rig->runUntil([&] { return c.graph.count("/oauth/access_token") == 1; }, 2000));
        c.rig->headless().back();
        ASSERT_TRUE(c.runUntilClosed(700));
        EXPECT_FALSE(c.profile().usingFacebook);
        // The exchange may still succeed and connect the player: the session stays for it.
        EXPECT_TRUE(c.loggedIn());
        if (reopened) {
            c.open();
            // Finishes while the first exchange is still held, so the order of results is
            // reversed: the later connect succeeds before the earlier one fails.
            ASSERT_TRUE(c.runUntilClosed());
            ASSERT_TRUE(c.profile().usingFacebook);
        }
        engine::LogCapture log;
        c.graph.releaseStalled();
        // The log line is the sign that the late failure was handled; without waiting for it the
        // checks below could pass too early.
        ASSERT_TRUE(c.rig->runUntil([&] { return log.contains("Could not log into Facebook"); }, 2000));
        c.rig->headless().advance(100);
        // The first opening's failure never undoes what the later one achieved.
        EXPECT_EQ(c.loggedIn(), reopened);
        EXPECT_EQ(c.profile().usingFacebook, reopened);
    }
}

TEST(ConnectFlow, ALateSyncResultIsAppliedAfterTheOverlayHasGone) {
    ConnectRig c;
    c.rig->stub()->on("syncUserNoScores", BackendAnswer::payload(Json::array({userRecord()})).stalled());
    c.toStage();
    c.open();
    // Waits until the backend holds the sync, so login and exchange are done and just the last
    // answer is outstanding when the key is pressed.
    ASSERT_TRUE(c.rig->runUntil([&] { return c.rig->stub()->stalledCount() == 1; }, 3000));
    c.rig->headless().back();
    ASSERT_TRUE(c.runUntilClosed(700));
    EXPECT_FALSE(c.profile().usingFacebook);
    // The record has not come yet, so the profile keeps its own coins, out of Facebook mode.
    EXPECT_EQ(c.profile().numCoins, 0);

    c.rig->stub()->releaseStalled();
    // Facebook mode coming back on is the sign that the late record was applied, since the overlay
    // is no longer there to wait for.
    ASSERT_TRUE(c.rig->runUntil([&] { return c.profile().usingFacebook; }, 2000));
    EXPECT_EQ(c.profile().numCoins, 250);
    EXPECT_EQ(c.savedProfile().value("usingFacebook", false), true);
    EXPECT_TRUE(c.overlayName().empty());  // nothing comes back up
}

TEST(ConnectFlow, TokensAndTheAppSecretNeverReachTheLog) {
    for (bool simulator : {false, true}) {
        SCOPED_TRACE(simulator ? "simulator" : "device");
        ConnectRig c(simulator ? GameRigOptions::englishSimulator() : androidPhone());
        // Starts before the game does, so lines written during the start are searched as well.
        engine::LogCapture log;
        c.toStage();
        c.rig->game().libFacebook()->isDebug = true;  // the most talkative the module gets
        c.open();
        ASSERT_TRUE(c.runUntilClosed());
        ASSERT_TRUE(c.profile().usingFacebook);
        // A score post and a failed exchange add their own lines.
        c.profile().gameFinished(2, 123456);
        ASSERT_TRUE(c.rig->runUntil([&] { return log.contains("posting score"); }, 2000));
        // A second connect that is refused three times adds the lines for retries and failure to
        // the text.
        c.graph.on("/oauth/access_token", GraphAnswer::error(400, "nope"));
        c.open();
        ASSERT_TRUE(c.runUntilClosed());

        const game::BuildSettings& s = c.rig->buildSettings();
        const std::string text = log.text();
        // Shows that the debug lines were written at all; with an empty log the search below would
        // pass without testing anything.
        EXPECT_TRUE(log.contains("Facebook event: "));
        // Where the edition has no preset token, the word "unset" is searched for in its place.
        for (const std::string& secret : {std::string(kDeviceToken), std::string(GraphStub::kLongLivedToken),
                                          s.fbSecretId, s.fbAccessToken.value_or("unset")}) {
            EXPECT_EQ(text.find(secret), std::string::npos) << secret;
        }
    }
}

TEST(ConnectFlow, AResumeWhileTheTokenIsStillComingLeavesTheLinkToTheOverlay) {
    ConnectRig c;
    c.graph.on("/oauth/access_token", GraphAnswer::exchange(GraphStub::kLongLivedToken, 5000).stalled());
    c.toStage();
    c.profile().usingFacebook = true;
    c.open();
    ASSERT_TRUE(c.rig->runUntil([&] { return c.graph.count("/oauth/access_token") == 1; }, 2000));
    engine::LogCapture log;
    c.rig->headless().suspend();
    c.rig->headless().resume();
    // Facebook mode is on but no token is known, so the resume has nothing to check a session
    // with. It must neither report a lost network nor ask the backend, and leaves the outcome to
    // the overlay.
    EXPECT_EQ(log.count("lostNetwork"), 0);
    EXPECT_TRUE(c.rig->stub()->requestsFor("checkSessionValid").empty());
    c.graph.releaseStalled();
    ASSERT_TRUE(c.runUntilClosed());
    EXPECT_TRUE(c.profile().usingFacebook);
    // Once the token is known, a resume checks the session with it.
    c.rig->stub()->on("checkSessionValid", BackendAnswer::payload(true));
    c.rig->headless().suspend();
    c.rig->headless().resume();
    // Waits for the request itself, since the next line reads the first entry of the list.
    ASSERT_TRUE(c.rig->runUntil([&] { return !c.rig->stub()->requestsFor("checkSessionValid").empty(); }, 1000));
    EXPECT_EQ(c.rig->stub()->requestsFor("checkSessionValid")[0].param("accessToken"), GraphStub::kLongLivedToken);
}

// ----- The score post -----

TEST(ScorePost, ANewBestGoesToMeScoresAndItsOutcomeIsLogged) {
    ConnectRig c;
    c.toStage();
    c.open();
    ASSERT_TRUE(c.runUntilClosed());
    ASSERT_TRUE(c.profile().usingFacebook);

    engine::LogCapture log;
    EXPECT_TRUE(c.profile().gameFinished(2, 12000));
    ASSERT_TRUE(c.rig->runUntil([&] { return log.contains("Success in posting score to Facebook"); }, 2000));
    ASSERT_EQ(c.graph.postedScores().size(), 1u);
    EXPECT_EQ(c.graph.postedScores()[0].second, "12000");
    // Posts go out with the client's own session token and not with the long-lived one from the
    // exchange.
    EXPECT_EQ(c.graph.requestsFor("/me/scores")[0].field("access_token"), kDeviceToken);

    // Not a new best: nothing goes out.
    EXPECT_FALSE(c.profile().gameFinished(2, 12000));
    // Gives a wrongly sent post time to arrive before the count is read.
    c.rig->headless().advance(200);
    EXPECT_EQ(c.graph.count("/me/scores"), 1);

    // Refuses the next post only. The score below is 13000 because just a new best is posted at
    // all.
    c.graph.onNext("/me/scores", GraphAnswer::error(400, "(#200) The user hasn't authorized the application"));
    EXPECT_TRUE(c.profile().gameFinished(2, 13000));
    ASSERT_TRUE(c.rig->runUntil([&] { return log.contains("Failed to post Facebook score: "); }, 2000));
    // The client's error carries the Graph's answer as its text.
    EXPECT_EQ(log.count("(#200) The user hasn't authorized the application"), 1);

    // Without a session the post cannot go out, so it will never have an answer.
    ASSERT_TRUE(c.rig->game().libFacebook()->logout({}));
    // The logout is completed in a frame; the post that follows has to find no session.
    c.rig->headless().frame();
    // Still true, because the result tells of the new best and not of the post. The log line is
    // expected without another frame, so it is written within this call.
    EXPECT_TRUE(c.profile().gameFinished(2, 14000));
    EXPECT_TRUE(log.contains("Nil event in onRequestComplete"));
    c.rig->headless().advance(200);
    // The posts of 12000 and 13000; the one of 14000 never left.
    EXPECT_EQ(c.graph.count("/me/scores"), 2);
}

// ----- The loading screen -----

namespace {

// A profile saved in Facebook mode, in `dataDir`.
void saveFacebookProfile(const std::filesystem::path& dataDir) {
    // This rig is local, so the game is shut down on return and the next rig on the folder knows
    // just what was saved.
    ConnectRig first(androidPhone(), dataDir);
    first.rig->start();
    ASSERT_TRUE(first.rig->runUntilScene("homeScreen", 3000));
    // Set by hand instead of through a connect, so the save has Facebook mode on but no token and
    // no user record in it.
    first.profile().usingFacebook = true;
    ASSERT_TRUE(first.profile().saveLocally());
}

}  // namespace

TEST(LoadingScreen, ASavedFacebookProfileReconnectsAndGoesHomeWhateverTheOutcome) {
    struct Case {
        const char* what;
        std::optional<GraphAnswer> exchange;
        bool connected;
    };
    const Case cases[] = {
        {"connected", std::nullopt, true},
        {"exchange fails", GraphAnswer::error(500, "down"), false},
    };
    for (const Case& k : cases) {
        SCOPED_TRACE(k.what);
        // A new folder for each case, because the connected one saves a changed profile that would
        // spoil the start of the next.
        const fixtures::TempDir dir("quillow-loading-reconnect");
        saveFacebookProfile(dir.path());
        ConnectRig c(androidPhone(), dir.path());
        if (k.exchange) c.graph.on("/oauth/access_token", *k.exchange);
        c.rig->start();
        // The saved Facebook mode is what brings the loading screen to its reconnect, without any
        // step by the test.
        ASSERT_TRUE(c.rig->runUntilScene("loadingScreen", 3000));
        EXPECT_TRUE(c.profile().usingFacebook);  // as loaded
        ASSERT_TRUE(c.rig->runUntil([&] { return c.overlayName() == FacebookPopup::kName; }, 500));
        ASSERT_TRUE(c.rig->runUntilScene("homeScreen", 5000));
        EXPECT_EQ(c.profile().usingFacebook, k.connected);
        EXPECT_EQ(c.loggedIn(), k.connected);
        // 250 comes from the user record. A failed reconnect leaves the saved 0, and since its
        // exchange failed, no sync was sent either.
        EXPECT_EQ(c.profile().numCoins, k.connected ? 250 : 0);
        EXPECT_EQ(c.rig->stub()->requestsFor("syncUserNoScores").size(), k.connected ? 1u : 0u);
    }
}

TEST(LoadingScreen, TheBackKeyOnTheReconnectGoesHomeOutOfFacebookMode) {
    const fixtures::TempDir dir("quillow-loading-back");
    saveFacebookProfile(dir.path());
    ConnectRig c(androidPhone(), dir.path());
    c.rig->start();
    ASSERT_TRUE(c.rig->runUntil([&] { return c.overlayName() == FacebookPopup::kName; }, 3000));
    // The overlay is up but its login has not come yet, so the key ends the reconnect before
    // anything is asked for.
    c.rig->headless().advance(100);
    c.rig->headless().back();
    // The loading screen goes on home when its overlay closes, also when the player closed it.
    ASSERT_TRUE(c.rig->runUntilScene("homeScreen", 2000));
    EXPECT_FALSE(c.profile().usingFacebook);
}

// ----- The like check on the game's own client -----

TEST(LikeCheckOnTheGame, AReturnFromTheBrowserAsksTheGraphHostWithTheLongLivedToken) {
    ConnectRig c;
    c.toStage();
    c.open();
    ASSERT_TRUE(c.runUntilClosed());
    const std::string page = c.rig->buildSettings().fbGamePageId;
    // The like is entered for the long-lived token, so a check with the phone's own token would
    // not find it.
    c.graph.likePage(page, GraphStub::kLongLivedToken);
    int rewards = 0;
    // Opens the page and returns at once; the reward waits for the player to come back to the app.
    c.rig->game().likeCheck()->start(page, [&] { ++rewards; });
    ASSERT_EQ(c.rig->platform().actions().openedUrls().size(), 1u);
    EXPECT_EQ(c.rig->platform().actions().openedUrls()[0], c.rig->buildSettings().facebookMobileUrl + "/" + page);
    // Stands for the trip to the browser: the app is suspended while the page is open, and the
    // resume sets off the check.
    c.rig->headless().suspend();
    c.rig->headless().resume();
    ASSERT_TRUE(c.rig->runUntil([&] { return rewards == 1; }, 2000));
    const auto checks = c.graph.requestsFor("/fql");
    // One return makes one check, and the reward is given for its answer.
    ASSERT_EQ(checks.size(), 1u);
    EXPECT_EQ(checks[0].field("access_token"), GraphStub::kLongLivedToken);
}
