// The services start-up configures, on the whole game in the headless runner: analytics with
// the edition's key and "appLoaded", the reminder schedule made at every launch, and both
// push listeners against a loopback push service.

#include <gtest/gtest.h>

#include <filesystem>
#include <string>
#include <vector>

#include "engine/core/log.hpp"
#include "engine/services/services.hpp"
#include "game/game.hpp"
#include "game/gameScripts/localNotifications.hpp"
#include "game/scripts/analytics.hpp"
#include "tests/fixtures/game_rig.hpp"
#include "tests/fixtures/loopback_http_server.hpp"
#include "tests/fixtures/pump_http.hpp"
#include "tests/fixtures/raw_tcp_server.hpp"
#include "tests/fixtures/temp_dir.hpp"

namespace {

using engine::Json;
using fixtures::GameRig;
using fixtures::GameRigOptions;
namespace fs = std::filesystem;

// An empty store leaves the simulator profile as it is and ignores the platform. Any other text,
// "none" included, makes it a device with that store and platform, so "none" is a store value of
// its own and not the same as leaving it out.
engine::DeviceProfile deviceFor(const std::string& store, const std::string& platform = "Android") {
    engine::DeviceProfile d = GameRigOptions::englishSimulator();
    if (!store.empty()) {
        d.environment = "device";
        d.platformName = platform;
        d.targetStore = store;
    }
    return d;
}

// Runs the game until start-up reaches the configured phase, with 3000 as the limit. Callers
// assert the result, because the services they look at next are set up on the way to that phase.
bool configured(GameRig& rig) {
    return rig.runUntil([&] { return rig.game().phase() == game::Game::Phase::configured; }, 3000);
}

TEST(StartupAnalytics, EachEditionStartsTheServiceWithItsKeyAndLogsAppLoaded) {
    struct Case {
        const char* name;
        std::string store, platform;
        const char* keyMember;  // null: the edition sends no analytics
    };
    const std::vector<Case> cases = {
        {"simulator", "", "Linux", "default"},     {"google", "google", "Android", "default"},
        {"apple", "apple", "iPhone OS", "ios"},    {"amazon", "amazon", "Android", "amazon"},
        {"nook", "nook", "Android", "nook"},       {"samsung", "samsung", "Android", "samsung"},
        {"dovanticChina", "none", "Android", nullptr},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        // A new rig for each edition keeps the service's list of calls down to this one launch.
        GameRig rig({.device = deviceFor(c.store, c.platform)});
        rig.start();
        ASSERT_TRUE(configured(rig));
        engine::AnalyticsClient& service = rig.platform().services().analytics();
        const fs::path log = rig.platform().files().documentsDir() / engine::AnalyticsClient::kLogFile;
        // Asserted ahead of the branch because the edition without analytics must have this object
        // too: game code can log through it without asking which edition is running.
        ASSERT_NE(rig.game().analytics(), nullptr);
        if (c.keyMember == nullptr) {
            EXPECT_TRUE(service.calls().empty()) << "no call reaches the service";
            EXPECT_FALSE(rig.platform().files().exists(log));
            // An event logged by hand after start-up must be swallowed as well, which shows that
            // the edition is silent for the whole run and not just while starting.
            rig.game().analytics()->logEvent(game::Analytics::kGameStarted);
            EXPECT_TRUE(service.calls().empty());
            continue;
        }
        // Comparing the whole list fixes the order as well as the content: "init" comes before the
        // first event, and nothing else is sent by the time the game is configured.
        EXPECT_EQ(service.calls(), (std::vector<std::string>{"init", "appLoaded"}));
        EXPECT_EQ(service.key(), rig.buildSettings().analyticsKey);
        // Needed beside the comparison above, which two empty keys would also pass.
        EXPECT_FALSE(service.key().empty());
        auto text = rig.platform().files().read(log);
        ASSERT_TRUE(text);
        EXPECT_NE(text->find("\"event\":\"appLoaded\""), std::string::npos);
    }
    // The keys differ by edition, the iOS one winning over the store's.
    const auto keyOf = [](const std::string& store, const std::string& platform) {
        // Works the key out from the edition alone, without starting a game, so pairs that the
        // table above lacks can be tried, such as the amazon store on an iPhone.
        return game::buildSettingsFor(game::editionFor("device", platform, store, "1")).analyticsKey;
    };
    EXPECT_NE(keyOf("apple", "iPhone OS"), keyOf("google", "Android"));
    EXPECT_NE(keyOf("amazon", "Android"), keyOf("google", "Android"));
    EXPECT_EQ(keyOf("amazon", "iPhone OS"), keyOf("apple", "iPhone OS"));
}

// The second launch is the one that proves the replacement: it runs on the first one's data
// folder, where adding to a kept schedule would give eight reminders instead of four.
TEST(StartupReminders, EveryLaunchReplacesTheScheduleWithTheFourReminders) {
    // Declared outside the loop so that the folder outlives the first rig and is still there for
    // the second.
    const fixtures::TempDir data("quillow-startup-reminders");
    for (int launch = 1; launch <= 2; ++launch) {
        SCOPED_TRACE(launch);
        // Started before the rig so that it hears the lines logged during start-up, and made anew
        // for each launch so that the count below begins at zero.
        engine::LogCapture cap;
        GameRig rig({.dataDir = data.path()});
        rig.start();
        ASSERT_TRUE(configured(rig));
        ASSERT_NE(rig.game().localNotifications(), nullptr);
        const auto& pending = rig.platform().services().localNotifications().pending();
        // Asserted, not just expected, because the lines below index the first four entries.
        ASSERT_EQ(pending.size(), 4u);
        EXPECT_EQ(pending[0].alert, "Time is runing out. Better your score!");
        EXPECT_EQ(pending[1].alert, "Check if you finished on top last week");
        EXPECT_EQ(pending[2].alert, "Have you set your weekly score yet?");
        EXPECT_EQ(pending[3].alert, "It's been a while, can you still play?");
        // One fewer than the reminders: four are pending, yet this line is expected only three
        // times.
        EXPECT_EQ(cap.count("Setting notification "), 3);
    }
}

struct PushCase {
    const char* name;
    // Decides who is listening when the token arrives: at 2500 the module has loaded and both
    // listeners register, at 100 only start-up's does.
    int registrationDelayMs;
    int requests;  // start-up's listener always; the module's once it has loaded
};

TEST(StartupPush, BothListenersRegisterOnceTheModuleHasLoadedOnlyStartUpsBefore) {
    for (const PushCase& c : {PushCase{"after B10", 2500, 2}, PushCase{"during the splash", 100, 1}}) {
        SCOPED_TRACE(c.name);
        fixtures::LoopbackHttpServer server;
        server.reply("/json/1.3/registerDevice", {.status = 200, .body = "{}", .contentType = "application/json"});
        engine::DeviceProfile device = deviceFor("google");
        device.deviceId = "android-0007";
        device.services = Json{{"push", {{"token", "c0ffee"}, {"registrationDelayMs", c.registrationDelayMs}}}};
        // The service address is replaced before start-up, so the registrations go to the loopback
        // server declared above, which also outlives the rig.
        GameRig rig({.device = device,
                     .adjustSettings = [&](game::BuildSettings& s) { s.pushServiceUrl = server.url(""); }});
        rig.start();
        ASSERT_TRUE(configured(rig));
        // Waits for at least the expected number only. The extra time and pumping that follow let
        // a surplus request arrive, and the exact count after them would then fail.
        ASSERT_TRUE(rig.runUntil([&] { return server.count("/json/1.3/registerDevice") >= c.requests; }, 4000));
        rig.headless().advance(500);
        fixtures::pumpIdle(rig.platform().http());
        const auto got = server.requests();
        ASSERT_EQ(static_cast<int>(got.size()), c.requests);
        // The first request stands for the others; the size asserted above makes sure that it
        // exists.
        const auto body = engine::parseJson(got[0].body);
        ASSERT_TRUE(body);
        EXPECT_EQ((*body)["request"]["push_token"], "c0ffee");
        EXPECT_EQ((*body)["request"]["hwid"], "android-0007");
        EXPECT_EQ((*body)["request"]["device_type"], 3);
        EXPECT_EQ((*body)["request"]["application"], rig.buildSettings().pushApplicationCode);
        // Successful registration is silent: an alert is for failures, as the next test shows.
        EXPECT_TRUE(rig.platform().alerts().history().empty());
    }
}

// With the token delayed by 2500 both listeners are in place, so one unreachable service gives two
// failures. Each is logged, but the player sees a single alert.
TEST(StartupPush, AnUnreachableServiceAlertsThePlayerOnce) {
    engine::DeviceProfile device = deviceFor("apple", "iPhone OS");
    device.services = Json{{"push", {{"token", "c0ffee"}, {"registrationDelayMs", 2500}}}};
    // Nothing answers on this port, so the connection fails on the machine itself and the test
    // needs no outside network.
    const int closed = fixtures::closedLoopbackPort();
    GameRig rig({.device = device, .adjustSettings = [&](game::BuildSettings& s) {
                     s.pushServiceUrl = "http://127.0.0.1:" + std::to_string(closed);
                 }});
    engine::LogCapture cap;
    rig.start();
    // Waiting for the second failure matters: after the first alone, a single alert would prove
    // nothing.
    ASSERT_TRUE(rig.runUntil([&] { return cap.count("Push registration failed") == 2; }, 5000));
    // Gives a second alert time to appear before the alerts are counted.
    rig.headless().advance(100);
    const auto& alerts = rig.platform().alerts().history();
    ASSERT_EQ(alerts.size(), 1u);
    EXPECT_EQ(alerts[0].title, game::LocalNotifications::kFailureTitle);
}

}  // namespace
