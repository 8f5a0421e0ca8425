// Every method's answer as the game's own client reads it: KumulosApi over loopback, the
// user record through PlayerDetails::setFromResponse, the weekly table through
// HighScoreDetails.

#include <gtest/gtest.h>

#include "game/gameScripts/gameDetails.hpp"
#include "game/gameScripts/highScoreDetails.hpp"
#include "game/gameScripts/kumulosReports.hpp"
#include "game/gameScripts/playerDetails.hpp"
#include "game/scripts/fileEncrypter.hpp"
#include "tests/fixtures/pump_http.hpp"
#include "tests/game/profile/profileSupport.hpp"
#include "tests/server/harness.hpp"

namespace server_test {
namespace {

// Runs the game's own client and profile against a real server process and checks that each reads
// the other as meant. A GameSide is one device: connect() sends the profile's values and applies
// the answer, flush() waits for the reports that the profile sends by itself, and updateScores()
// fetches the weekly table. Devices share nothing but the server, so a second one with the same
// token shows what the server kept. The server's clock and each device's clock are separate, and a
// test has to move both as it needs. The reward cases at the end call the server directly and read
// its raw answers.
const fixtures::GraphUser kAnn{"100000000000001", "Ann", "Archer"};
const fixtures::GraphUser kBob{"100000000000002", "Bob", "Baker"};
const fixtures::GraphUser kCyd{"100000000000003", "Cyd", "Carter"};

// The game's profile, tables and client against a running server, on the server's clock.
struct GameSide {
    // Where a test puts several devices on one server, it gives each its own seed.
    explicit GameSide(TestServer& s, uint64_t seed = 7) : server(s), client(s, seed) {}

    TestServer& server;
    GameClient client;
    profile_test::TempDocuments docs;
    // The order of the members matters, as C++ builds them in the order they are declared: the
    // encrypter needs docs, the profile needs the encrypter, reports and gameDetails, and scores
    // needs the profile.
    game::FileEncrypter encrypter{docs.files()};
    game::KumulosReports reports{client.api};
    game::GameDetails gameDetails;
    // The profile and the scores read this through a captured pointer to the GameSide, so
    // assigning to it moves the device's clock at once. For the same reason a GameSide must stay
    // where it was built and not be copied or moved.
    int64_t now = kWednesday;
    game::PlayerDetails profile{{.encrypter = encrypter,
                                 .reports = reports,
                                 .gameDetails = gameDetails,
                                 .utcTime = [this] { return now; }},
                                {},
                                {}};
    game::HighScoreDetails scores{client.api, profile, [this] { return now; }};

    // What the connect overlay does: sync with the profile's values and apply the answer.
    bool connect(const std::string& accessToken) {
        game::KumulosApi::SyncUserValues values{.accessToken = accessToken,
                                                .numCoins = profile.numCoins,
                                                .numPlays = profile.numPlays,
                                                .playTimestamp = profile.playTimestamp,
                                                .highScore = profile.highScore,
                                                .highScoreTime = profile.highScoreTime,
                                                .infinitePlays = profile.infinitePlays,
                                                .adsRemoved = profile.adsRemoved,
                                                .hasRated = profile.hasRated,
                                                .hasUserID = profile.usingFacebook};
        auto result = client.run([&](game::KsCallback cb) { client.api.syncUserNoScores(cb, values); });
        // Three ways to fail: no result at all, a callback without a value, or a value that is the
        // server's error. The profile is left untouched in each.
        if (!result || !*result || game::isKsError(*result)) return false;
        profile.facebookToken = accessToken;
        // Answers whether the profile accepted the record, so a true from connect() means both
        // that the server answered and that its answer could be applied.
        return profile.setFromResponse(**result);
    }
    // Sends whatever the profile queued (reports have no callback) and waits for the answers.
    void flush() { fixtures::pumpIdle(client.http); }
    // True says only that the callback came within the 20 seconds. A refused table gives true as
    // well, so callers must also look at highScores().
    bool updateScores() {
        bool done = false;
        scores.updateScores([&] { done = true; });
        fixtures::pumpUntil(client.http, [&] { return done; }, 20000);
        return done;
    }
};

TEST(ServerWithGameClient, TheGameConnectsAndTakesItsRecordAndTuningValues) {
    // Overrides only some values; bonusDurationMS is not among them and is expected further down
    // at its default of 3000.
    TestServer server({.settings = {{"gameSettings", {{"roundLengthMS", 80000}, {"completedCardBonus", 700000}}},
                                    {"maxPlays", 6}}});
    server.setClock(kWednesday);
    server.addUser("tokenAnn", kAnn);
    GameSide game(server);
    game.profile.numCoins = 30;
    game.profile.numPlays = 2;
    // Not zero on purpose, so that the 0 expected after connecting is seen to come from the
    // server's answer.
    game.profile.playTimestamp = kWednesday - 100;

    auto time = game.client.run([&](game::KsCallback cb) { game.client.api.getServerTime(cb); });
    ASSERT_TRUE(time && *time);
    EXPECT_TRUE((*time)->is_number_integer());
    // The session token is there after this first call, before any player has connected.
    EXPECT_FALSE(game.client.api.sessionToken().empty());

    ASSERT_TRUE(game.connect("tokenAnn"));
    EXPECT_EQ(game.profile.fbuid, kAnn.id);
    EXPECT_TRUE(game.profile.userID.is_number_integer());
    EXPECT_EQ(game.profile.forename, "Ann");
    EXPECT_EQ(game.profile.surname, "Archer");
    // The connect reward: 100 coins and full plays, on top of what the device had.
    EXPECT_EQ(game.profile.numCoins, 130);
    EXPECT_EQ(game.profile.maxPlays, 6);
    EXPECT_EQ(game.profile.numPlays, 6);
    // The plays are full at 6 of 6, so no waiting period is running and its start is cleared.
    EXPECT_EQ(game.profile.playTimestamp, 0);
    EXPECT_EQ(game.profile.playSpawnTime, 600);
    EXPECT_TRUE(game.profile.usingFacebook);
    EXPECT_EQ(game.gameDetails.roundLengthMS, 80000);
    EXPECT_EQ(game.gameDetails.completedCardBonus, 700000);
    EXPECT_EQ(game.gameDetails.bonusDurationMS, 3000);

    auto valid = game.client.run([&](game::KsCallback cb) { game.client.api.checkSessionValid(cb, "tokenAnn"); });
    ASSERT_TRUE(valid && *valid);
    EXPECT_EQ(**valid, true);
    // The session belongs to tokenAnn, so another token is answered with a plain false and not
    // with an error.
    auto other = game.client.run([&](game::KsCallback cb) { game.client.api.checkSessionValid(cb, "tokenBob"); });
    ASSERT_TRUE(other && *other);
    EXPECT_EQ(**other, false);

    // A second device of the same player: the reward is not paid again.
    GameSide second(server, 99);
    second.profile.numCoins = 10;
    ASSERT_TRUE(second.connect("tokenAnn"));
    // The server's 130 replaces the device's 10. Adding the two would give 140, and a second
    // reward on the record would give 230.
    EXPECT_EQ(second.profile.numCoins, 130);
}

TEST(ServerWithGameClient, TheProfilesReportsReachTheRecordAndTheWeeklyTable) {
    TestServer server;
    server.setClock(kWednesday);
    server.addUser("tokenAnn", kAnn);
    server.addUser("tokenBob", kBob);
    server.addUser("tokenCyd", kCyd);
    // Only Ann and Bob are friends; Cyd plays in the same week but must stay out of Ann's table.
    server.befriend(kAnn.id, kBob);
    GameSide ann(server, 1), bob(server, 2), cyd(server, 3);
    ASSERT_TRUE(ann.connect("tokenAnn"));
    ASSERT_TRUE(bob.connect("tokenBob"));
    ASSERT_TRUE(cyd.connect("tokenCyd"));

    // Not a free play, and 30 coins are spent on it; the gameFinished call then brings 20 coins
    // and the score.
    ann.profile.playedGameWithCoins(false, 30);
    EXPECT_TRUE(ann.profile.gameFinished(20, 450000));
    ann.flush();
    // Moved after Ann's game has been reported, so her score keeps the time kWednesday while the
    // table is asked for a minute later.
    ann.now += 60;
    // Gives Bob's score a time of its own, kWednesday + 30, which the table must hand back
    // unchanged.
    bob.now += 30;
    bob.profile.playedGameWithCoins(false, 0);
    EXPECT_TRUE(bob.profile.gameFinished(20, 900000));
    bob.flush();
    cyd.profile.playedGameWithCoins(false, 0);
    EXPECT_TRUE(cyd.profile.gameFinished(20, 999999));  // not Ann's friend
    cyd.flush();

    // Forgets the score on the device, so the 450000 found below can only have come from the
    // server's table.
    ann.profile.highScore = 0;
    ASSERT_TRUE(ann.updateScores());
    ASSERT_TRUE(ann.scores.highScores());
    const auto& table = *ann.scores.highScores();
    // Cyd's 999999 is the highest score of the three, so if it were let in there would be three
    // rows, with Cyd on top.
    ASSERT_EQ(table.size(), 2u) << table.dump();
    // The best score comes first: Bob's 900000 stands before Ann's 450000.
    EXPECT_EQ(table[0], (Json{{"fbuid", kBob.id}, {"first_name", "Bob"}, {"last_name", "Baker"},
                              {"highScore", 900000}, {"highScoreTime", kWednesday + 30}}));
    EXPECT_EQ(game::HighScoreDetails::textIn(table[1], "fbuid"), kAnn.id);
    EXPECT_EQ(ann.profile.highScore, 450000);
    EXPECT_EQ(ann.profile.highScoreTime, kWednesday);
    EXPECT_TRUE(ann.profile.usingFacebook);

    // The counts the reports left, as a new sync gives them back.
    GameSide again(server, 4);
    // The new device starts with no coins and no plays, so the numbers below are the server's own.
    again.profile.numCoins = 0;
    again.profile.numPlays = 0;
    ASSERT_TRUE(again.connect("tokenAnn"));
    // The connect reward of 100, less the 30 spent, plus the 20 won gives 90. The reward is not
    // paid again for this second connect.
    EXPECT_EQ(again.profile.numCoins, 100 - 30 + 20);
    // Connecting filled the plays to 5 and the one game took one, which leaves 4.
    EXPECT_EQ(again.profile.numPlays, 4);
    EXPECT_EQ(again.profile.totalPlays, 1);
    EXPECT_EQ(again.profile.highScore, 450000);
}

TEST(ServerWithGameClient, StoreLinkAndAdProvidersComeFromTheSettings) {
    TestServer server({.settings = {{"storeLink", "https://store.example.cn/quillow"},
                                    {"adProviders", Json::array({{{"name", "primary"}}})}}});
    GameSide game(server);
    auto link = game.client.run([&](game::KsCallback cb) { game.client.api.getChineseStoreLink(cb); });
    ASSERT_TRUE(link && *link);
    // The link comes as a list holding one object, not as a bare string.
    EXPECT_EQ(**link, Json::array({{{"link", "https://store.example.cn/quillow"}}}));
    auto ads = game.client.run([&](game::KsCallback cb) { game.client.api.getAdProviders(cb); });
    ASSERT_TRUE(ads && *ads);
    EXPECT_EQ(**ads, Json::array({{{"name", "primary"}}}));
}

TEST(ServerWithGameClient, WithoutAConnectedPlayerTheTableFailsAndTheGameLeavesSocialMode) {
    TestServer server;
    GameSide game(server);
    // Set by hand without connecting, so the game believes in a player whom the server's session
    // does not know.
    game.profile.usingFacebook = true;
    ASSERT_TRUE(game.updateScores());
    EXPECT_FALSE(game.scores.highScores());
    // The refused table also switches the profile out of social mode, which the game had been in
    // until then.
    EXPECT_FALSE(game.profile.usingFacebook);
}

// The reward reports, each adjusting the record as the game's rewards say; the once-only
// rewards pay once per player.
TEST(ServerWithGameClient, RewardReportsAdjustCoinsAndPlaysAndPayOnceWhereTheGameDoes) {
    struct Case {
        const char* method;
        int64_t coins;       // change of the first report
        int64_t plays;       // plays after the first report (from 2)
        int64_t coinsAgain;  // change of a second report at once
    };
    // Starting from 2 plays, ratedApp and installApp fill them to 5 and invitedFriend adds one, to
    // make 3; the ForCoins methods leave plays alone and pay coins. Only invitedFriendForCoins
    // pays again at once, going from 100 to 105 to 110.
    const std::vector<Case> cases = {
        {"ratedApp", 0, 5, 0},          {"ratedAppForCoins", 100, 2, 0}, {"likedUsForCoins", 50, 2, 0},
        {"likedGameForCoins", 50, 2, 0}, {"installApp", 0, 5, 0},         {"installAppForCoins", 100, 2, 0},
        {"invitedFriend", 0, 3, 0},      {"invitedFriendForCoins", 5, 2, 5},
    };
    TestServer server;
    server.setClock(kWednesday);
    int n = 0;
    for (const Case& c : cases) {
        SCOPED_TRACE(c.method);
        // Every case gets a player of its own, because a reward that pays once per player would be
        // used up for the next case. Adding 10 keeps the ids equally long: the eight cases end in
        // 10 to 17.
        const fixtures::GraphUser user{"2000000000000" + std::to_string(10 + n), "P", std::to_string(n)};
        const std::string token = "token" + std::to_string(n++);
        server.addUser(token, user);
        // Two plays left, the first period just started.
        const std::string session = server.connect(token, {{"numPlays", "2"}, {"playTimestamp", std::to_string(kWednesday)}});
        // The connect reward filled the plays; use three to get back to two.
        for (int i = 0; i < 3; ++i) {
            // No coins are spent on these plays, so the purse stays at the connect reward of 100,
            // from which the checks below count.
            ASSERT_EQ(server.call("playedGameWithCoins", {{"freePlay", "0"}, {"coinsSpent", "0"}}, session).code(), 1);
        }
        Answer first = server.call(c.method, {}, session);
        ASSERT_EQ(first.code(), 1) << first.raw;
        EXPECT_EQ(first.payload()[0]["numCoins"], 100 + c.coins);
        EXPECT_EQ(first.payload()[0]["numPlays"], c.plays);
        Answer second = server.call(c.method, {}, session);
        ASSERT_EQ(second.code(), 1);
        // Only coins are compared after the second report; the clock has not moved, so the install
        // reward is still held back.
        EXPECT_EQ(second.payload()[0]["numCoins"], 100 + c.coins + c.coinsAgain);
    }
}

TEST(ServerWithGameClient, AnInstallRewardPaysAgainAfterTenHours) {
    TestServer server;
    server.setClock(kWednesday);
    server.addUser("tokenAnn", kAnn);
    const std::string session = server.connect("tokenAnn");
    // The connect reward of 100 and the install reward of 100.
    EXPECT_EQ(server.call("installAppForCoins", {}, session).payload()[0]["numCoins"], 200);
    // Ten hours are 36000 seconds, so this is the last second in which the reward is still
    // refused.
    server.setClock(kWednesday + 35999);
    // Sessions lapse after 3600 idle seconds by default, so the player connects again. That pays
    // no second connect reward, and the coins stay at 200.
    const std::string later = server.connect("tokenAnn");
    EXPECT_EQ(server.call("installAppForCoins", {}, later).payload()[0]["numCoins"], 200);
    // The period counts from the last reward paid, not from the last report: the refused one a
    // second ago has not started it anew. That second is also short enough for the same session to
    // go on.
    server.setClock(kWednesday + 36000);
    EXPECT_EQ(server.call("installAppForCoins", {}, later).payload()[0]["numCoins"], 300);
}

}  // namespace
}  // namespace server_test
