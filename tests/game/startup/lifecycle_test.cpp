// The application-wide handlers: the lifecycle (resume check, exit) and lostNetwork.

#include <SDL.h>
#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <sstream>
#include <string>

#include "engine/app/platform.hpp"
#include "engine/app/window_lifecycle.hpp"
#include "engine/core/log.hpp"
#include "game/game.hpp"
#include "game/gameScripts/KumulosApi.hpp"
#include "game/gameScripts/playerDetails.hpp"
#include "game/popups/overlay.hpp"
#include "game/scripts/networkConnection.hpp"
#include "game/scripts/utcTime.hpp"
#include "tests/fixtures/game_rig.hpp"
#include "tests/fixtures/silent_port.hpp"
#include "tests/fixtures/temp_dir.hpp"

using fixtures::BackendAnswer;
using fixtures::GameRig;
using fixtures::GameRigOptions;

namespace {

// A rig without these options has no backend to reach, which is how the tests below get a game
// without network.
GameRigOptions withBackend() {
    GameRigOptions options;
    options.backendUp = true;
    return options;
}

// Starts the game and brings it to the home screen.
void toHome(GameRig& rig) {
    // A failed ASSERT in this helper returns from the helper only; the calling test records the
    // failure and runs on.
    rig.start();
    ASSERT_TRUE(rig.runUntilScene("homeScreen", 3000));
}

// Puts the profile in social mode in memory only, without saving. It needs the profile to exist,
// so call it after toHome(). expiresIn is in seconds from the game's own UTC time: 3600 is a token
// good for another hour, -10 one that ran out ten seconds ago, and nullopt leaves token and expiry
// untouched.
void connect(GameRig& rig, std::optional<int64_t> expiresIn) {
    game::PlayerDetails& profile = *rig.game().playerDetails();
    profile.usingFacebook = true;
    if (expiresIn) {
        profile.facebookToken = "EAAtoken123";
        profile.facebookTokenExpiry = rig.game().utcTime().getUtcTime() + *expiresIn;
    }
}

void suspendAndResume(GameRig& rig) {
    rig.headless().suspend();
    rig.headless().resume();
}

// Reads in binary mode so that two calls can be compared byte for byte. A file that cannot be
// opened gives an empty string.
std::string slurp(const std::filesystem::path& file) {
    std::ifstream in(file, std::ios::binary);
    std::stringstream s;
    s << in.rdbuf();
    return s.str();
}

// On the home screen with the profile in social mode and saved so: answers the save file.
std::filesystem::path toHomeSavedSocial(GameRig& rig) {
    toHome(rig);
    game::PlayerDetails& profile = *rig.game().playerDetails();
    profile.usingFacebook = true;
    // EXPECT and not ASSERT, because ASSERT can only be used in functions that return void.
    EXPECT_TRUE(profile.saveLocally());
    return rig.platform().files().documentsDir() / game::PlayerDetails::kSaveFile;
}

}  // namespace

TEST(Lifecycle, EveryEventIsLogged) {
    // Created before the rig so that the lines written during start-up are captured too.
    engine::LogCapture log;
    GameRig rig;
    rig.start();
    EXPECT_EQ(log.count("System event name and type: system applicationStart"), 1);
    rig.headless().suspend();
    EXPECT_EQ(log.count("System event name and type: system applicationSuspend"), 1);
    rig.headless().resume();
    EXPECT_EQ(log.count("System event name and type: system applicationResume"), 1);
}

// At this point start-up has not created the player's profile, so the resume handler has no social
// mode to look at. Reaching the home screen afterwards shows that the interruption did not upset
// the start-up sequence.
TEST(Lifecycle, AResumeDuringTheSplashOnlyLogs) {
    engine::LogCapture log;
    GameRig rig;
    rig.start();
    suspendAndResume(rig);
    EXPECT_EQ(log.count("Resume no network"), 0);
    EXPECT_EQ(log.count("Resume expired"), 0);
    EXPECT_EQ(log.count("lostNetwork"), 0);
    EXPECT_TRUE(rig.runUntilScene("homeScreen", 3000));
}

TEST(Lifecycle, AResumeOutsideSocialModeChecksNothing) {
    GameRig rig(withBackend());
    toHome(rig);
    // Start-up sends requests of its own, so the count is taken once the home screen is reached.
    // The log capture starts here for the same reason: the connection line of start-up must not be
    // counted.
    const size_t before = rig.stub()->requestCount();
    engine::LogCapture log;
    suspendAndResume(rig);
    // Gives a request that was wrongly started time to show up before the counts are checked.
    rig.headless().advance(200);
    EXPECT_EQ(log.count("Resume no network"), 0);
    EXPECT_EQ(log.count("Resume expired"), 0);
    EXPECT_EQ(log.count("connection"), 0);  // not even the network check
    EXPECT_EQ(rig.stub()->requestCount(), before);
}

// With no backend the check fails within the resume itself, so the results are read without
// advancing the clock. The token still has an hour left, which rules out expiry as the reason for
// leaving social mode.
TEST(Lifecycle, AResumeWithoutNetworkLeavesSocialMode) {
    GameRig rig;
    toHome(rig);
    connect(rig, 3600);
    engine::LogCapture log;
    suspendAndResume(rig);
    EXPECT_EQ(log.count("Resume no network: lostNetwork"), 1);
    EXPECT_EQ(log.count("Event: lostNetwork"), 1);
    EXPECT_FALSE(rig.game().playerDetails()->usingFacebook);
}

TEST(Lifecycle, TheWindowsReturnRunsTheResumeCheckOnceAndFocusRunsNothing) {
    GameRig rig(withBackend());
    rig.stub()->on("checkSessionValid", BackendAnswer::payload(true));
    toHome(rig);
    connect(rig, 3600);
    engine::LogCapture log;
    // Applies a batch of window events with no frame between them, as when one user action sends
    // several, and then lets 300 ms pass.
    auto window = [&](std::initializer_list<uint8_t> events) {
        for (uint8_t e : events) engine::applyWindowEvent(rig.platform(), e);
        rig.headless().advance(300);
    };
    // Clicking another window and coming back: no lifecycle event, no check.
    window({SDL_WINDOWEVENT_FOCUS_LOST});
    window({SDL_WINDOWEVENT_FOCUS_GAINED});
    EXPECT_EQ(log.count("System event"), 0);
    EXPECT_EQ(log.count("connection"), 0);
    // Minimised and restored, with the events a window manager sends along.
    window({SDL_WINDOWEVENT_FOCUS_LOST, SDL_WINDOWEVENT_MINIMIZED, SDL_WINDOWEVENT_HIDDEN});
    window({SDL_WINDOWEVENT_SHOWN, SDL_WINDOWEVENT_RESTORED, SDL_WINDOWEVENT_FOCUS_GAINED});
    // The session check is answered later, so the counts wait until no request is in flight.
    ASSERT_TRUE(rig.runUntil([&] { return rig.game().kumulosApi().requestsInFlight() == 0; }, 1000));
    EXPECT_EQ(log.count("System event name and type: system applicationSuspend"), 1);
    EXPECT_EQ(log.count("System event name and type: system applicationResume"), 1);
    EXPECT_EQ(log.count("Have connection"), 1);
    EXPECT_EQ(rig.stub()->requestsFor("checkSessionValid").size(), 1u);
    EXPECT_TRUE(rig.game().playerDetails()->usingFacebook);
}

// Uses a port that never answers, in contrast to the tests without a backend, where the check
// fails at once. Both start-up and a resume have to wait for the time-out while frames go on.
TEST(Lifecycle, ABackendThatNeverAnswersHoldsUpNoFrameOfStartUpOrOfAResume) {
    fixtures::SilentPort silent;
    GameRigOptions options;
    // Points the game at the silent port. silent is declared before the rig, so it outlives the
    // game that connects to it.
    options.adjustSettings = [&](game::BuildSettings& s) { s.backend.port = silent.port(); };
    GameRig rig(options);
    engine::LogCapture log;
    rig.start();
    // The first frame shows the splash; the network check has not answered yet.
    EXPECT_EQ(rig.currentScene(), "splashScreen");
    // The text is matched as part of a line, so this rules out both "Have connection" and "No
    // connection".
    EXPECT_EQ(log.count("connection"), 0);
    // Frames go on while it waits; it gives up at its time-out, and start-up goes on half a
    // second later, in the order of its steps.
    ASSERT_TRUE(rig.runUntil([&] { return log.count("No connection") == 1; }, 2000));
    // The time-out is counted from the start of the game; the 50 ms above it leave room for the
    // frames in which the result is noticed.
    EXPECT_GE(rig.now(), game::NetworkConnection::kTimeoutMs);
    EXPECT_LE(rig.now(), game::NetworkConnection::kTimeoutMs + 50);
    EXPECT_EQ(rig.currentScene(), "splashScreen");
    const int64_t answered = rig.now();
    ASSERT_TRUE(rig.runUntilScene("loadingScreen", 1000));
    // The wait without network begins when the check gives up, not at launch, so it is measured
    // from the moment the answer was logged.
    EXPECT_GE(rig.now() - answered, game::UtcTime::kNoNetworkWaitMs);
    ASSERT_TRUE(rig.runUntilScene("homeScreen", 2000));

    // Back from the background in social mode: the resume check waits for its answer while the
    // game goes on, then leaves social mode.
    connect(rig, 3600);
    // Drops start-up's own "No connection" line, so that the count of one further down belongs to
    // the resume.
    log.clear();
    suspendAndResume(rig);
    const int64_t resumed = rig.now();
    // Still in social mode right after the resume: the check has begun but not decided anything.
    EXPECT_TRUE(rig.game().playerDetails()->usingFacebook);
    ASSERT_TRUE(rig.runUntil([&] { return log.count("Resume no network: lostNetwork") == 1; }, 2000));
    EXPECT_GE(rig.now() - resumed, game::NetworkConnection::kTimeoutMs - 20);
    EXPECT_EQ(log.count("No connection"), 1);
    EXPECT_FALSE(rig.game().playerDetails()->usingFacebook);
}

// The expiry is compared on the device before the session is checked. The backend is up here, so
// the absence of a checkSessionValid request comes from the token and not from a missing network.
TEST(Lifecycle, AnExpiredTokenLeavesSocialModeWithoutAskingTheBackend) {
    GameRig rig(withBackend());
    toHome(rig);
    connect(rig, -10);
    engine::LogCapture log;
    suspendAndResume(rig);
    rig.headless().advance(200);
    EXPECT_EQ(log.count("Resume expired token: lostNetwork"), 1);
    EXPECT_EQ(log.count("Event: lostNetwork"), 1);
    EXPECT_FALSE(rig.game().playerDetails()->usingFacebook);
    EXPECT_TRUE(rig.stub()->requestsFor("checkSessionValid").empty());
}

TEST(Lifecycle, AConfirmedSessionKeepsSocialMode) {
    GameRig rig(withBackend());
    rig.stub()->on("checkSessionValid", BackendAnswer::payload(true));
    toHome(rig);
    connect(rig, 3600);
    engine::LogCapture log;
    suspendAndResume(rig);
    ASSERT_TRUE(rig.runUntil([&] { return rig.game().kumulosApi().requestsInFlight() == 0; }, 1000));
    // The request must carry the token that connect() stored, under the parameter name
    // accessToken.
    const auto checks = rig.stub()->requestsFor("checkSessionValid");
    ASSERT_EQ(checks.size(), 1u);
    EXPECT_EQ(checks[0].param("accessToken"), "EAAtoken123");
    EXPECT_EQ(log.count("lostNetwork"), 0);
    EXPECT_TRUE(rig.game().playerDetails()->usingFacebook);
}

// Only the JSON value true keeps social mode. Anything else ends it, including the number 1, which
// is not taken for true, an answer without a payload and one that cannot be parsed.
TEST(Lifecycle, AnyOtherAnswerToTheSessionCheckLeavesSocialMode) {
    struct Case {
        const char* name;
        BackendAnswer answer;
        const char* logged;
    };
    // The logged text ends with the answer as the game saw it. For the unparsable answer only the
    // opening brace is given, since count() matches part of a line.
    const Case cases[] = {
        {"false", BackendAnswer::payload(false), "Resume expired kumulos session: lostNetwork:false"},
        {"the number 1", BackendAnswer::payload(1), "Resume expired kumulos session: lostNetwork:1"},
        {"no payload", BackendAnswer::withoutPayload(), "Resume expired kumulos session: lostNetwork:nothing"},
        {"not JSON", BackendAnswer::raw("<html>"), "Resume expired kumulos session: lostNetwork:{"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        GameRig rig(withBackend());
        rig.stub()->on("checkSessionValid", c.answer);
        toHome(rig);
        connect(rig, 3600);
        engine::LogCapture log;
        suspendAndResume(rig);
        // Waits for the effect itself and not for the request to finish, so the log is read after
        // the handler has run.
        ASSERT_TRUE(rig.runUntil([&] { return !rig.game().playerDetails()->usingFacebook; }, 1000));
        EXPECT_EQ(log.count(c.logged), 1) << log.text();
        EXPECT_GE(log.count("Event: lostNetwork"), 1);
        EXPECT_EQ(log.count("EAAtoken123"), 0);  // the token is never logged
    }
}

// A missing token is a state of its own: it neither counts as expired nor leads to a session
// request, although the network is there and social mode is on.
TEST(Lifecycle, WithNoTokenYetTheResumeCheckLeavesTheLinkAlone) {
    GameRig rig(withBackend());
    toHome(rig);
    connect(rig, std::nullopt);
    engine::LogCapture log;
    suspendAndResume(rig);
    rig.headless().advance(200);
    EXPECT_EQ(log.count("lostNetwork"), 0);
    EXPECT_TRUE(rig.stub()->requestsFor("checkSessionValid").empty());
    EXPECT_TRUE(rig.game().playerDetails()->usingFacebook);
}

TEST(Lifecycle, LostNetworkEndsSocialModeWithoutSaving) {
    GameRig rig;
    const auto saveFile = toHomeSavedSocial(rig);
    // The file was written while social mode was on. Unchanged bytes mean that the next start
    // still finds a social player, who is then offered the reconnect tested further down.
    const std::string saved = slurp(saveFile);
    const game::PlayerDetails& profile = *rig.game().playerDetails();

    engine::LogCapture log;
    // dispatch() runs the handlers before it returns, so the log can be compared on the next line
    // without advancing a frame.
    rig.platform().events().dispatch(game::Game::kLostNetwork);
    // Start-up's handler first, then the home screen's, which listens from its creation.
    EXPECT_EQ(log.lines(), (std::vector<std::string>{"Event: lostNetwork", "Homescreen event: lostNetwork"}));
    EXPECT_FALSE(profile.usingFacebook);
    EXPECT_EQ(slurp(saveFile), saved);
}

// Right after start() there is no profile yet and the home screen is not listening. Comparing the
// whole log shows that nothing beyond the one line was written.
TEST(Lifecycle, LostNetworkBeforeTheProfileExistsOnlyLogs) {
    GameRig rig;
    rig.start();
    engine::LogCapture log;
    rig.platform().events().dispatch(game::Game::kLostNetwork);
    EXPECT_EQ(log.lines(), std::vector<std::string>{"Event: lostNetwork"});
}

// Leaving the game clears the flag in memory but must not write it: the saved profile stays social
// for the next start.
TEST(Lifecycle, ExitClearsSocialModeInMemoryOnly) {
    GameRig rig;
    const auto saveFile = toHomeSavedSocial(rig);
    const std::string saved = slurp(saveFile);
    const game::PlayerDetails& profile = *rig.game().playerDetails();
    rig.platform().exit();
    EXPECT_FALSE(profile.usingFacebook);
    EXPECT_EQ(slurp(saveFile), saved);
}

// ----- The loading screen's reconnect -----

namespace {

// Stands in for the social connect overlay: it closes itself after a moment.
class FakeConnectPopup : public game::Overlay {
public:
    // entered points at a counter in the test, which goes up each time prepare() runs; it shows
    // that the overlay was opened once.
    explicit FakeConnectPopup(game::Game& g, int* entered) : Overlay(g, {.style = Style::offer, .tintOpacity = 0.7}), entered_(entered) {}

protected:
    void build() override { addSmallDialogBox(); }
    void prepare() override {
        ++*entered_;
        // Stays open for 300 ms, long enough for the test to see the overlay by name before it
        // closes by itself.
        after(300, [this] { close(); });
    }

private:
    int* entered_;
};

// A profile saved in social mode, in `dataDir`.
void saveConnectedProfile(const std::filesystem::path& dataDir) {
    // Runs a complete first game up to the loading screen, because the profile only exists from
    // there on. That game is destroyed when the function returns, before the test starts a second
    // one on the same directory.
    GameRigOptions options;
    options.dataDir = dataDir;
    GameRig first(options);
    first.start();
    ASSERT_TRUE(first.runUntilScene("loadingScreen", 2000));
    first.game().playerDetails()->usingFacebook = true;
    ASSERT_TRUE(first.game().playerDetails()->saveLocally());
}

}  // namespace

TEST(LoadingScreen, ASocialPlayerReconnectsThroughTheConnectOverlayFirst) {
    const fixtures::TempDir dataDir("quillow-loading-social");
    saveConnectedProfile(dataDir.path());

    GameRigOptions options;
    options.dataDir = dataDir.path();
    GameRig rig(options);
    int entered = 0;
    rig.start();
    // In place of the game's own connect overlay (registered at launch).
    rig.platform().scenes().registerScene(
        "facebookPopup", [&g = rig.game(), &entered] { return std::make_unique<FakeConnectPopup>(g, &entered); });
    ASSERT_TRUE(rig.runUntilScene("loadingScreen", 2000));
    const int64_t loadingAt = rig.now();
    ASSERT_TRUE(rig.runUntil([&] { return rig.platform().scenes().overlayName() == "facebookPopup"; }, 500));
    // The overlay is opened no earlier than 100 ms after the loading screen has become the current
    // scene.
    EXPECT_GE(rig.now() - loadingAt, 100);
    EXPECT_EQ(entered, 1);
    // The home screen waits for the overlay, then follows its 550 ms hand-over.
    ASSERT_TRUE(rig.runUntil([&] { return rig.platform().scenes().overlay() == nullptr; }, 2000));
    EXPECT_EQ(rig.currentScene(), "loadingScreen");
    // The fans start with the home screen, so they have to stand still while the overlay is open
    // and during the hand-over.
    EXPECT_FALSE(rig.game().backgroundTurning());
    ASSERT_TRUE(rig.runUntilScene("homeScreen", 1000));
    EXPECT_TRUE(rig.game().backgroundTurning());
}
