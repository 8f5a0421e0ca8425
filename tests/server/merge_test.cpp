// syncUserNoScores merges what the device sends with what is stored (docs/server.md has the
// rule): the player never loses coins, plays or a best of the week, entitlements stay, and
// the connect reward is paid once.

#include <gtest/gtest.h>

#include "tests/server/harness.hpp"

namespace server_test {
namespace {

// Runs a table of two-sync scenarios against the server and checks the merged record that comes
// back. Each scenario gets a server of its own, so coins, plays and entitlements can't leak
// between rows. An optional first sync builds the stored side, rounds may then be reported and the
// clock moved on, and the second sync sends the device's side. The order matters: the rounds draw
// on the stock left by the first sync, and the elapsed time counts from there.
const fixtures::GraphUser kAnn{"100000000000001", "Ann", "Archer"};

using Values = std::map<std::string, std::string>;

TEST(ServerMerge, SyncKeepsTheBetterOfTheDeviceAndTheStoredRecord) {
    const std::string now = std::to_string(kWednesday);
    const std::string lastWeek = std::to_string(kWednesday - 604800);
    struct Case {
        const char* what;
        std::optional<Values> before;  // a first sync (the connect reward is paid there)
        int playsTakenAfter;           // rounds reported after the first sync
        int64_t later;                 // seconds between the two syncs
        Values sent;
        Json expected;                 // members of the record after the second sync
    };
    // The arithmetic behind the rows: a stored 50 becomes 150 with the reward of 100, so a device
    // with 20 leaves 150 and one with 400 gives 400, not 500. Four rounds out of 5 plays leave 1;
    // after 1250 seconds two more have come back, one per 600, which makes 3 and moves the
    // timestamp to +1200, with 50 seconds left towards the next.
    const std::vector<Case> cases = {
        {"a new player gets the device's values and the connect reward", std::nullopt, 0, 0,
         {{"numCoins", "40"}, {"numPlays", "2"}, {"playTimestamp", std::to_string(kWednesday - 100)}},
         {{"numCoins", 140}, {"numPlays", 5}, {"playTimestamp", 0}, {"totalPlays", 0}}},
        {"the stored count wins when the device has fewer coins", Values{{"numCoins", "50"}}, 0, 0,
         {{"numCoins", "20"}},
         {{"numCoins", 150}}},
        {"coins earned offline on another device are kept", Values{{"numCoins", "50"}}, 0, 0,
         {{"numCoins", "400"}},
         {{"numCoins", 400}}},
        {"the reward is not paid again", Values{{"numCoins", "0"}}, 0, 3600,
         {{"numCoins", "100"}},
         {{"numCoins", 100}}},
        {"the device's larger stock of plays wins", Values{}, 4, 0,
         {{"numPlays", "3"}, {"playTimestamp", std::to_string(kWednesday - 60)}},
         {{"numPlays", 3}, {"playTimestamp", kWednesday - 60}, {"totalPlays", 4}}},
        {"stored plays come back with time on the server", Values{}, 4, 1250,
         {{"numPlays", "0"}, {"playTimestamp", "0"}},
         {{"numPlays", 3}, {"playTimestamp", kWednesday + 1200}}},
        {"a best made offline this week joins the table", Values{}, 0, 0,
         {{"highScore", "800000"}, {"highScoreTime", std::to_string(kWednesday - 30)}},
         {{"highScore", 800000}, {"highScoreTime", kWednesday - 30}}},
        {"a lower best from the device leaves the stored one",
         Values{{"highScore", "900000"}, {"highScoreTime", std::to_string(kWednesday - 90)}}, 0, 0,
         {{"highScore", "100"}, {"highScoreTime", now}},
         {{"highScore", 900000}, {"highScoreTime", kWednesday - 90}}},
        {"a best of a week that is over comes back for its final results", Values{}, 0, 0,
         {{"highScore", "333"}, {"highScoreTime", lastWeek}},
         {{"highScore", 333}, {"highScoreTime", kWednesday - 604800}}},
        {"no best this week starts the week at 0", Values{}, 0, 0,
         {{"highScore", "0"}, {"highScoreTime", "0"}},
         {{"highScore", 0}, {"highScoreTime", kWednesday}}},
        {"entitlements are never taken away", Values{{"hasRated", "true"}, {"adsRemoved", "true"}}, 0, 0,
         {{"hasRated", "false"}, {"adsRemoved", "false"}, {"infinitePlays", "true"}, {"numPlays", "1"}},
         {{"hasRated", 1}, {"adsRemoved", 1}, {"hasInfinitePlays", 1}, {"numPlays", 5}}},
    };
    int n = 0;
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        TestServer server;
        server.setClock(kWednesday);
        const std::string token = "token" + std::to_string(n++);
        server.addUser(token, kAnn);
        if (c.before) {
            const std::string session = server.connect(token, *c.before);
            for (int i = 0; i < c.playsTakenAfter; ++i) {
                // Neither free nor paid with coins, so the round comes out of the stock of plays
                // and adds one to totalPlays.
                ASSERT_EQ(server.call("playedGameWithCoins", {{"freePlay", "0"}, {"coinsSpent", "0"}}, session).code(), 1);
            }
        }
        server.setClock(kWednesday + c.later);
        // Start from a device that has nothing, so a row names only the values it is about.
        // hasUserID is false only when no first sync was made.
        Values sent = {{"accessToken", token}, {"numCoins", "0"},        {"numPlays", "0"},
                       {"playTimestamp", "0"}, {"highScore", "0"},       {"highScoreTime", "0"},
                       {"infinitePlays", "false"}, {"adsRemoved", "false"}, {"hasRated", "false"},
                       {"hasUserID", c.before ? "true" : "false"}};
        for (const auto& [k, v] : c.sent) sent[k] = v;
        Answer a = server.call("syncUserNoScores", sent);
        ASSERT_EQ(a.code(), 1) << a.raw;
        const Json& record = a.payload()[0];
        // Only the members a row lists are compared. Flags go out as the text true or false and
        // come back as 1, and infinitePlays comes back as hasInfinitePlays.
        for (const auto& [key, value] : c.expected.items()) EXPECT_EQ(record[key], value) << key;
    }
}

}  // namespace
}  // namespace server_test
