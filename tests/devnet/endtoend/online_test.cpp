// The online game on one machine, end to end: the game headless on its virtual clock, the
// backend (quillow-server) and the development network (quillow-devnet) as real processes on
// free loopback ports, each player on a data folder of their own.

#include <gtest/gtest.h>
#include <httplib.h>

#include <csignal>
#include <filesystem>
#include <fstream>

#include "game/gameScripts/playerDetails.hpp"
#include "game/popups/facebookPopup.hpp"
#include "game/scripts/likeCheck.hpp"
#include "tests/fixtures/devnet_process.hpp"
#include "tests/fixtures/game_rig.hpp"
#include "tests/fixtures/server_process.hpp"
#include "tests/fixtures/temp_dir.hpp"

using fixtures::DevnetProcess;
using fixtures::GameRig;
using fixtures::GameRigOptions;
using nlohmann::json;

namespace {

// The backend and the network, and what the game's settings must say to reach them.
struct OnlineWorld {
    OnlineWorld()
        : server(std::string(QUILLOW_TEST_BINARY_DIR) + "/server/quillow-server",
                 {"--listen", "127.0.0.1:0", "--db", (dir / "server.sqlite3").string(), "--graph-url", devnet.graph(),
                  "--clock-file", clockFile().string()}) {
        port = server.waitForPort();
        if (port == 0) throw std::runtime_error("quillow-server did not start");
    }
    ~OnlineWorld() { server.stop(SIGTERM); }

    std::filesystem::path clockFile() {
        const auto file = dir / "clock";
        if (!std::filesystem::exists(file)) std::ofstream(file) << "0";
        return file;
    }
    // Moves the backend's and the network's clocks `seconds` ahead of the wall clock.
    void moveClocks(int64_t seconds) {
        std::ofstream(clockFile()) << seconds;
        httplib::Client web(devnet.web());
        web.Post("/devnet/clock", httplib::Params{{"offset", std::to_string(seconds)}});
    }

    std::unique_ptr<GameRig> player(const std::string& personId, const std::string& folder,
                                    std::function<void(game::BuildSettings&)> alsoChange = {}) {
        GameRigOptions o;
        o.device = GameRigOptions::androidPhone(json{{"player", personId}});
        o.dataDir = dir / folder;
        o.seed = ++launches;  // every launch its own salts, as on separate phones
        o.adjustSettings = [this, alsoChange](game::BuildSettings& s) {
            s.backend.port = port;
            s.graphApiUrl = s.graphPictureUrl = devnet.graph();
            s.facebookWebUrl = devnet.web();
            s.facebookMobileUrl = devnet.web() + "/m";
            s.pushServiceUrl = devnet.push();
            if (alsoChange) alsoChange(s);
        };
        auto rig = std::make_unique<GameRig>(std::move(o));
        rig->start();
        EXPECT_TRUE(rig->runUntilScene("homeScreen", 8000));
        return rig;
    }

    json record() {
        httplib::Client web(devnet.web());
        return json::parse(web.Get("/devnet/record.json")->body);
    }

    fixtures::TempDir dir{"quillow-online"};
    DevnetProcess devnet;
    fixtures::ServerProcess server;
    int port = 0;
    uint64_t launches = 0;
};

game::PlayerDetails& profile(GameRig& rig) { return *rig.game().playerDetails(); }

bool tapNamed(GameRig& rig, const std::string& name) {
    const auto seen = rig.headless().findNamed(name);
    if (seen.empty()) return false;
    rig.headless().tap(seen.front().centre().x, seen.front().centre().y);
    return true;
}

// The add-friend button while not connected: connects, then offers the invitation.
bool connectThroughAddFriend(GameRig& rig) {
    rig.headless().advance(1500);  // the home screen's entry
    if (!tapNamed(rig, "addFriendButton")) return false;
    return rig.runUntil([&] { return profile(rig).usingFacebook && rig.platform().social().dialogShowing(); }, 15000);
}

}  // namespace

TEST(OnlineGame, FriendsMeetInTheWeeklyTableInviteLikeAndSeeLastWeeksResults) {
    OnlineWorld world;

    // Ada connects through the test player's login, and saves a weekly best.
    auto ada = world.player(DevnetProcess::kAda, "ada");
    ASSERT_TRUE(connectThroughAddFriend(*ada));
    ada->platform().social().answerDialog(false);  // no invitation now
    EXPECT_NE(profile(*ada).fbuid.dump().find(DevnetProcess::kAda), std::string::npos);
    EXPECT_EQ(profile(*ada).forename, "Ada");
    ada->headless().advance(1500);
    profile(*ada).gameFinished(40, 123450);
    ada->headless().advance(1500);

    // Bruno connects and finds Ada in his weekly table, with her name and picture; he invites.
    auto bruno = world.player(DevnetProcess::kBruno, "bruno");
    ASSERT_TRUE(connectThroughAddFriend(*bruno));
    ASSERT_TRUE(bruno->headless().tapText("Send"));
    ASSERT_TRUE(bruno->runUntil([&] { return !bruno->platform().social().dialogShowing(); }, 2000));
    ASSERT_TRUE(bruno->runUntil([&] { return bruno->headless().findText("Pennywhistle", true).has_value(); }, 8000));
    const auto picture =
        bruno->platform().files().temporaryDir() / "fbProfilePics" / (std::string(DevnetProcess::kAda) + ".jpg");
    ASSERT_TRUE(bruno->runUntil([&] { return std::filesystem::exists(picture); }, 4000));
    std::ifstream jpeg(picture, std::ios::binary);
    char magic[2] = {};
    jpeg.read(magic, 2);
    EXPECT_EQ(static_cast<unsigned char>(magic[0]), 0xFF);
    EXPECT_EQ(static_cast<unsigned char>(magic[1]), 0xD8);
    profile(*bruno).gameFinished(40, 99000);
    bruno->headless().advance(1500);

    auto entries = world.record();
    auto invite = std::find_if(entries.begin(), entries.end(), [](const json& e) { return e["kind"] == "invite"; });
    ASSERT_NE(invite, entries.end());
    EXPECT_EQ((*invite)["who"], DevnetProcess::kBruno);

    // Ada likes the game's page on the network, comes back to the game, and is paid once.
    const int64_t coins = profile(*ada).numCoins;
    ada->game().likeCheck()->start(DevnetProcess::kGamePageId, [&] { profile(*ada).justLikedGameForCoins(); });
    httplib::Client web(world.devnet.web());
    web.Post(std::string("/m/") + DevnetProcess::kGamePageId + "/like",
             httplib::Params{{"player", DevnetProcess::kAda}, {"action", "like"}});
    ada->headless().suspend();
    ada->headless().resume();
    ASSERT_TRUE(ada->runUntil([&] { return profile(*ada).numCoins == coins + 50; }, 4000));
    ada->headless().suspend();
    ada->headless().resume();
    ada->headless().advance(2000);
    EXPECT_EQ(profile(*ada).numCoins, coins + 50);

    // The week rolls over: both start again and see last week's final results.
    ada.reset();
    bruno.reset();
    world.moveClocks(7 * 24 * 3600);
    for (const auto& [person, folder, message, rows] :
         {std::tuple{DevnetProcess::kAda, "ada", "You are NUMBER 1!", 1},
          std::tuple{DevnetProcess::kBruno, "bruno", "You made the top three.", 2}}) {
        SCOPED_TRACE(folder);
        auto rig = world.player(person, folder);
        ASSERT_TRUE(rig->runUntil([&] { return rig->platform().scenes().overlayName() == "finalScoresPopup"; }, 8000));
        EXPECT_TRUE(rig->runUntil([&] { return rig->headless().findText(message, true).has_value(); }, 8000));
        EXPECT_TRUE(rig->runUntil([&] { return rig->headless().findText("123,450").has_value(); }, 8000));
        EXPECT_TRUE(rig->headless().findText("Pennywhistle", true));
        if (rows == 2) {
            // Bruno's table holds his friend Ada above him. (Ada is first: the results list the
            // leaders down to the player, so hers ends at her own row.)
            EXPECT_TRUE(rig->headless().findText("99,000"));
            EXPECT_TRUE(rig->headless().findText("Okafor", true));
        }
        rig->headless().screenshot((world.dir / (std::string("final-results-") + folder + ".png")).string());
    }
}

TEST(OnlineGame, AFailedExchangeOrSyncEndsOutOfSocialModeWithoutAnInviteReward) {
    OnlineWorld world;
    struct Case {
        const char* what;
        std::function<void(game::BuildSettings&)> change;
    };
    const Case cases[] = {
        {"the network refuses the exchange", [](game::BuildSettings& s) { s.fbSecretId = std::string(32, '0'); }},
        {"the backend refuses the sync", [](game::BuildSettings& s) { s.backend.apiKey = std::string(32, 'x'); }},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        auto rig = world.player(DevnetProcess::kAda, std::string("p-") + c.what, c.change);
        const int64_t coins = profile(*rig).numCoins, plays = profile(*rig).numPlays;
        rig->headless().advance(1500);
        ASSERT_TRUE(tapNamed(*rig, "addFriendButton"));
        rig->headless().advance(12000);
        EXPECT_FALSE(profile(*rig).usingFacebook);
        EXPECT_FALSE(rig->platform().social().dialogShowing());
        EXPECT_EQ(profile(*rig).numCoins, coins);
        EXPECT_EQ(profile(*rig).numPlays, plays);
    }
}
