// No request reads or changes another player's record: a session knows its player only from
// a sync whose access token the Graph vouched for, and nothing the client claims overrides it.

#include <gtest/gtest.h>

#include "server/crypto.hpp"
#include "tests/server/harness.hpp"

namespace server_test {
namespace {

// The first field is the id that the tests look up in the fbuid column and expect back in
// payloads.
const fixtures::GraphUser kAnn{"100000000000001", "Ann", "Archer"};
const fixtures::GraphUser kBob{"100000000000002", "Bob", "Baker"};

// Two signed-in players on one server who are not friends. Bob gets coins and a score, so a
// request that wrongly reached his record would have something to alter or reveal.
struct TwoPlayers {
    TwoPlayers() {
        // Set before anyone signs in, so that Bob's score below carries the server's current time.
        server.setClock(kWednesday);
        server.addUser("tokenAnn", kAnn);
        server.addUser("tokenBob", kBob);
        ann = server.connect("tokenAnn");
        bob = server.connect("tokenBob", {{"numCoins", "500"}});
        // EXPECT rather than ASSERT, because ASSERT returns from the function and cannot be used
        // in a constructor.
        EXPECT_EQ(server.call("saveScoreWithTime", {{"highScore", "700000"}, {"highScoreTime", std::to_string(kWednesday)}}, bob).code(), 1);
        // The id comes from the table since the server assigns it; at() throws if Bob's sync left
        // no row.
        bobId = server.db.query("SELECT id FROM players WHERE fbuid = '" + kBob.id + "'").at(0).at(0);
    }
    // Bob's record, scores and friends, as one text.
    std::string bobsRows() {
        std::string out;
        // Each query adds a ";" even when it finds nothing, so rows cannot seem to move from one
        // table to another. Bob without friends simply ends in an empty last part.
        for (const std::string& sql :
             {"SELECT num_coins, num_plays, total_plays, has_rated, liked_us FROM players WHERE id = " + bobId,
              "SELECT week, high_score, high_score_time FROM scores WHERE player_id = " + bobId,
              "SELECT friend_fbuid FROM friends WHERE player_id = " + bobId}) {
            for (const auto& row : server.db.query(sql)) {
                for (const auto& cell : row) out += cell + ",";
            }
            out += ";";
        }
        return out;
    }

    TestServer server;
    // ann and bob hold session tokens, while bobId is the key of his row in players, a different
    // value from his fbuid.
    std::string ann, bob, bobId;
};

// Sends Bob's ids along with Ann's session in one request after another. Each must succeed, so
// that the claims are shown to be ignored and not merely refused, and Bob's rows must stay as they
// were.
TEST(ServerIsolation, AnotherPlayersIdInAnyFieldChangesOnlyTheSessionsPlayer) {
    TwoPlayers t;
    const std::string bobBefore = t.bobsRows();
    // Both of Bob's identifiers, his row id and his fbuid, under several plausible field names.
    const std::map<std::string, std::string> claims = {
        {"fbuid", kBob.id}, {"userID", t.bobId}, {"playerId", t.bobId}, {"id", t.bobId}, {"facebookId", kBob.id}};
    // Takes its parameters by value, so the attempt itself stays unchanged. insert keeps existing
    // keys, so a claim would never replace a parameter the method needs.
    auto with = [&](std::map<std::string, std::string> params) {
        params.insert(claims.begin(), claims.end());
        return params;
    };
    struct Attempt {
        const char* method;
        std::map<std::string, std::string> params;
    };
    // The attempts run in order on one session and their effects add up: the 990000 saved here is
    // the score the table check after the loop expects.
    const std::vector<Attempt> attempts = {
        {"gameFinished", {{"coinReward", "10"}}},
        {"playedGameWithCoins", {{"freePlay", "0"}, {"coinsSpent", "5"}}},
        {"saveScoreWithTime", {{"highScore", "990000"}, {"highScoreTime", std::to_string(kWednesday + 5)}}},
        {"ratedAppForCoins", {}},
        {"likedUsForCoins", {}},
        {"invitedFriendForCoins", {}},
        {"installApp", {}},
        {"getHighScoresWithTimeNoNewScore", {{"weekNumber", "0"}}},
        {"checkSessionValid", {{"accessToken", "tokenBob"}}},
    };
    for (const Attempt& a : attempts) {
        SCOPED_TRACE(a.method);
        Answer answer = t.server.call(a.method, with(a.params), t.ann);
        EXPECT_EQ(answer.code(), 1) << answer.raw;
        // Only a list whose first entry has numCoins carries a profile; other payloads have no
        // owner to compare.
        if (answer.payload().is_array() && !answer.payload().empty() && answer.payload()[0].contains("numCoins")) {
            EXPECT_EQ(answer.payload()[0]["fbuid"], kAnn.id);
        }
        // Checked after each request and not once at the end, so the trace names the method that
        // changed something.
        EXPECT_EQ(t.bobsRows(), bobBefore);
    }
    // Ann's table holds Ann only (Bob is no friend of hers), whatever the claims.
    Answer table = t.server.call("getHighScoresWithTimeNoNewScore", with({{"weekNumber", "0"}}), t.ann);
    // ASSERT, because the next lines index the first entry.
    ASSERT_EQ(table.payload().size(), 1u) << table.raw;
    EXPECT_EQ(table.payload()[0]["fbuid"], kAnn.id);
    // Ann synced with 0 and saved 990000 in the loop; 700000 here would be Bob's score.
    EXPECT_EQ(table.payload()[0]["highScore"], 990000);
    // The request itself succeeds, as in the loop, but its payload is false: Bob's access token
    // does not match Ann's session.
    EXPECT_EQ(t.server.call("checkSessionValid", {{"accessToken", "tokenBob"}}, t.ann).payload(), false);

    // A sync in Ann's session claiming Bob's id is Ann's sync: the token decides.
    Answer sync = t.server.call("syncUserNoScores",
                                with({{"accessToken", "tokenAnn"}, {"numCoins", "9999"}, {"numPlays", "5"},
                                      {"playTimestamp", "0"}, {"highScore", "0"}, {"highScoreTime", "0"},
                                      {"infinitePlays", "true"}, {"adsRemoved", "true"}, {"hasRated", "true"},
                                      {"hasUserID", "true"}}),
                                t.ann);
    ASSERT_EQ(sync.code(), 1);
    // The claims name Bob, yet the profile that comes back must be Ann's, the owner of the access
    // token.
    EXPECT_EQ(sync.payload()[0]["fbuid"], kAnn.id);
    EXPECT_EQ(t.bobsRows(), bobBefore);
}

// First makes Ann's token stale through a sign-in by Bob, then tries that token and other unusable
// sessions, and last an unknown access token.
TEST(ServerIsolation, SessionsAndTokensThatAreNotThePlayersGetNothing) {
    TwoPlayers t;
    const std::string annOld = t.ann;
    // Bob signs in on Ann's device, in her session: the session becomes Bob's under a new
    // token, and Ann's old token is worth nothing.
    Answer bobOnAnnsDevice = t.server.call("syncUserNoScores",
                                           {{"accessToken", "tokenBob"}, {"numCoins", "0"}, {"numPlays", "5"},
                                            {"playTimestamp", "0"}, {"highScore", "0"}, {"highScoreTime", "0"},
                                            {"infinitePlays", "false"}, {"adsRemoved", "false"}, {"hasRated", "false"},
                                            {"hasUserID", "true"}},
                                           annOld);
    ASSERT_EQ(bobOnAnnsDevice.code(), 1);
    ASSERT_TRUE(bobOnAnnsDevice.token());
    EXPECT_NE(*bobOnAnnsDevice.token(), annOld);
    EXPECT_EQ(bobOnAnnsDevice.payload()[0]["fbuid"], kBob.id);
    // The baseline is taken after this sync, since it was Bob's own and may rightly have changed
    // his record.
    const std::string bobAfterSync = t.bobsRows();

    struct Attempt {
        const char* what;
        std::string session;
        std::string apiKey;
        std::string secret;
    };
    // Each case is signed with the secret belonging to its key, so the signature is right and the
    // refusal has to come from the session.
    const std::vector<Attempt> attempts = {
        {"Ann's token after Bob's sync in it", annOld, kApiKey, kSecret},
        {"a made-up token", "0123456789abcdef0123456789abcdef", kApiKey, kSecret},
        {"a token that is not one", "../../players/2", kApiKey, kSecret},
        {"Bob's session under the other application's key", t.bob, kOtherApiKey, kOtherSecret},
    };
    for (const Attempt& a : attempts) {
        SCOPED_TRACE(a.what);
        // One method that submits a reward and one that reads scores, so both changing and
        // disclosing are covered.
        for (const char* method : {"gameFinished", "getHighScoresWithTimeNoNewScore"}) {
            const std::map<std::string, std::string> params =
                std::string(method) == "gameFinished" ? std::map<std::string, std::string>{{"coinReward", "50"}}
                                                      : std::map<std::string, std::string>{{"weekNumber", "0"}};
            // Built by hand because call always uses the first application's key and secret.
            Answer answer = t.server.post(TestServer::path(method, a.apiKey),
                                          TestServer::signedBody(a.secret, t.server.nextSalt(), a.session, params));
            EXPECT_EQ(answer.code(), 2) << answer.raw;
            EXPECT_FALSE(answer.hasPayload());
        }
        EXPECT_EQ(t.bobsRows(), bobAfterSync);
    }

    // An access token the Graph does not know never makes a player, nor touches one.
    const std::string players = t.server.db.query("SELECT COUNT(*) FROM players").at(0).at(0);
    Answer stranger = t.server.call("syncUserNoScores",
                                    {{"accessToken", "tokenNobody"}, {"numCoins", "0"}, {"numPlays", "5"},
                                     {"playTimestamp", "0"}, {"highScore", "0"}, {"highScoreTime", "0"},
                                     {"infinitePlays", "false"}, {"adsRemoved", "false"}, {"hasRated", "false"},
                                     {"hasUserID", "false"}});
    EXPECT_EQ(stranger.code(), 2);
    EXPECT_FALSE(stranger.hasPayload());
    EXPECT_EQ(t.server.db.query("SELECT COUNT(*) FROM players").at(0).at(0), players);
}

// Breaks the Graph's answer in a different way each time and expects code 64, no payload and an
// identical snapshot of the players, friends and scores tables.
TEST(ServerIsolation, AGraphFailureAnswers64AndChangesNothing) {
    TestServer server;
    server.addUser("tokenAnn", kAnn);
    // Stores a player with 10 coins first. The failing syncs send 900, so values saved before the
    // Graph had answered properly would show in the snapshot.
    server.connect("tokenAnn", {{"numCoins", "10"}});
    const std::string before = server.db.snapshot();
    const std::map<std::string, std::string> sync = {
        {"accessToken", "tokenAnn"}, {"numCoins", "900"},  {"numPlays", "5"},        {"playTimestamp", "0"},
        {"highScore", "0"},          {"highScoreTime", "0"}, {"infinitePlays", "false"}, {"adsRemoved", "false"},
        {"hasRated", "false"},       {"hasUserID", "true"}};
    struct Case {
        const char* what;
        std::string path;
        fixtures::GraphAnswer answer;
    };
    // The first two break the profile lookup, by status and by content. The third breaks the
    // friends lookup with valid JSON that lacks the "data" key, so failure comes after the profile
    // was accepted.
    const std::vector<Case> cases = {
        {"me is a 500", "/me", fixtures::GraphAnswer::text("oops", 500)},
        {"me is not JSON", "/me", fixtures::GraphAnswer::text("<html>")},
        {"friends has no data", "/me/friends", fixtures::GraphAnswer::json({{"friends", 1}})},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        // Set right before the sync it is meant for, one broken answer per case.
        server.graph.onNext(c.path, c.answer);
        Answer a = server.call("syncUserNoScores", sync);
        EXPECT_EQ(a.code(), 64) << a.raw;
        EXPECT_FALSE(a.hasPayload());
        EXPECT_EQ(server.db.snapshot(), before);
    }
    // The Graph's own time-out (two seconds in the tests' settings).
    server.graph.onNext("/me", fixtures::GraphAnswer::json({{"id", kAnn.id}}).stalled());
    Answer late = server.call("syncUserNoScores", sync);
    // Released only after the sync has returned, so its answer can come from nothing but the
    // time-out.
    server.graph.releaseStalled();
    EXPECT_EQ(late.code(), 64) << late.raw;
    EXPECT_EQ(server.db.snapshot(), before);
}

}  // namespace
}  // namespace server_test
