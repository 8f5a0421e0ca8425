// The wire as the game speaks it: the envelope, sessions, and a table of refusals, each of
// which answers its code with no payload and leaves the database as it was.

#include <gtest/gtest.h>

#include <signal.h>

#include <chrono>
#include <fstream>
#include <future>
#include <regex>
#include <string>

#include "server/crypto.hpp"
#include "tests/server/harness.hpp"

namespace server_test {
namespace {

// Drives a running server over HTTP and checks the answers, the log, the stored data and the way
// it shuts down. Each test starts its own TestServer, so sessions, used salts and the clock are
// not shared between tests. Ordinary requests go through call(); where the salt, the hash or the
// raw fields matter, the body is built first and handed to post(). Tests that depend on time move
// the server's clock instead of waiting, and the order of those moves is part of what they check.
const fixtures::GraphUser kAnn{"100000000000001", "Ann", "Archer"};

TEST(ServerProtocol, AnswersInTheEnvelopeAndIssuesASessionOnTheFirstRequest) {
    TestServer server;
    Answer first = server.call("getServerTime");
    ASSERT_EQ(first.status, 200) << first.raw;
    EXPECT_EQ(first.code(), 1);
    EXPECT_EQ(first.body["responseMessage"], "Success");
    EXPECT_EQ(first.body["requestedMethod"], "getServerTime");
    EXPECT_TRUE(first.body["requestProcessingTime"].is_number());
    EXPECT_TRUE(first.payload().is_number_integer());
    ASSERT_TRUE(first.token());
    // regex_match has to cover the whole string, so a longer token or one with capital digits
    // fails.
    EXPECT_TRUE(std::regex_match(*first.token(), std::regex("[0-9a-f]{32}")));

    // A later request with the token keeps it; one without gets a different one.
    Answer again = server.call("getServerTime", {}, *first.token());
    EXPECT_EQ(again.token(), first.token());
    Answer fresh = server.call("getServerTime");
    ASSERT_TRUE(fresh.token());
    EXPECT_NE(*fresh.token(), *first.token());
}

TEST(ServerProtocol, ServerTimeFollowsTheClockOffsetAndTheClockFile) {
    TestServer server({.extraArgs = {"--clock-offset", "-86400"}});
    const auto system = [] {
        return std::chrono::duration_cast<std::chrono::seconds>(std::chrono::system_clock::now().time_since_epoch())
            .count();
    };
    // The system clock is read before and after the request. The server's answer must lie between
    // the two readings, shifted by the offset, however long the request took.
    const int64_t before = system();
    const int64_t offsetTime = server.call("getServerTime").payload().get<int64_t>();
    EXPECT_GE(offsetTime, before - 86400);
    EXPECT_LE(offsetTime, system() - 86400);

    server.setClock(kWednesday);
    EXPECT_EQ(server.call("getServerTime").payload(), kWednesday);
    // A small number in the clock file is an offset from the system clock, here an hour ahead, and
    // it replaces the day behind given on the command line.
    std::ofstream(server.clockFile()) << "3600\n";
    const int64_t ahead = server.call("getServerTime").payload().get<int64_t>();
    EXPECT_GE(ahead, before + 3600);
    EXPECT_LE(ahead, system() + 3600);
    std::ofstream(server.clockFile()) << "not a time\n";
    // Text that is not a number brings the command line's offset back. The previous answer was an
    // hour ahead, so an answer a day behind shows that the old file value was dropped as well.
    EXPECT_LE(server.call("getServerTime").payload().get<int64_t>(), system() - 86400);
}

// Every refusal: its code, no payload, no session handed out, and no change in the database.
TEST(ServerProtocol, RefusesBadRequestsWithTheirCodeAndChangesNothing) {
    TestServer server;
    server.addUser("tokenAnn", kAnn);
    const std::string session = server.connect("tokenAnn", {{"numCoins", "40"}});
    const std::string before = server.db.snapshot();

    // The salt is fixed so that the same bytes can be sent twice: once here, where they are
    // accepted, and again in the table as the reused salt.
    const std::string reused = TestServer::signedBody(kSecret, 424242, session, {{"coinReward", "10"}});
    ASSERT_EQ(server.post(TestServer::path("gameFinished"), reused).code(), 1);
    const std::string afterFirstUse = server.db.snapshot();
    // Shows that an accepted gameFinished is visible in the snapshot. Without this, the unchanged
    // snapshots below would prove nothing.
    ASSERT_NE(afterFirstUse, before);

    // Takes a new salt at each call. The cases call it only when they are sent, so a refusal comes
    // from the fault under test and not from a salt seen before.
    auto body = [&](const std::map<std::string, std::string>& params) {
        return TestServer::signedBody(kSecret, server.nextSalt(), session, params);
    };
    // A matching salt and hash for the bodies put together by hand below; each of those spoils or
    // leaves out one piece. The hash is the MD5 of the secret followed by the salt.
    const std::string salt = std::to_string(server.nextSalt());
    const std::string hash = server::md5Hex(std::string(kSecret) + salt);
    struct Case {
        const char* what;
        std::function<Answer()> send;
        int code;
    };
    // The codes sort the refusals: 2 for a key, hash or salt that doesn't hold, 4 for an unknown
    // method, 8 for an unknown format, and 32 for a request whose verb, body, sizes or parameters
    // are wrong.
    const std::vector<Case> cases = {
        {"unknown API key",
         [&] { return server.post(TestServer::path("gameFinished", "unknownkey0000000000000000000000"), body({{"coinReward", "10"}})); },
         2},
        {"the other application's key with this one's secret",
         [&] { return server.post(TestServer::path("gameFinished", kOtherApiKey), body({{"coinReward", "10"}})); },
         2},
        {"wrong hash",
         [&] {
             return server.post(TestServer::path("gameFinished"),
                                "hashedKey=" + server::md5Hex("wrongsec" + salt) + "&salt=" + salt +
                                    "&sessionToken=" + session + "&params[coinReward]=10");
         },
         2},
        {"hash of the secret without salt",
         [&] {
             return server.post(TestServer::path("gameFinished"), "hashedKey=" + server::md5Hex(kSecret) +
                                                                      "&sessionToken=" + session + "&params[coinReward]=10");
         },
         2},
        {"missing salt",
         [&] {
             // The hash is the right one, but without the salt field there is nothing to check it
             // against.
             return server.post(TestServer::path("gameFinished"),
                                "hashedKey=" + hash + "&sessionToken=" + session + "&params[coinReward]=10");
         },
         2},
        {"missing hashedKey",
         [&] {
             return server.post(TestServer::path("gameFinished"),
                                "salt=" + salt + "&sessionToken=" + session + "&params[coinReward]=10");
         },
         2},
        {"hash in capitals",
         [&] {
             std::string upper = hash;
             // The cast to unsigned char is needed because toupper is undefined for negative
             // values other than EOF, and char may be signed.
             for (char& c : upper) c = static_cast<char>(std::toupper(static_cast<unsigned char>(c)));
             return server.post(TestServer::path("gameFinished"), "hashedKey=" + upper + "&salt=" + salt +
                                                                      "&sessionToken=" + session + "&params[coinReward]=10");
         },
         2},
        {"reused salt", [&] { return server.post(TestServer::path("gameFinished"), reused); }, 2},
        {"no such method", [&] { return server.post(TestServer::path("giveMeCoins"), body({{"coinReward", "10"}})); }, 4},
        {"no such format",
         [&] { return server.post("/b2.2/" + std::string(kApiKey) + "/gameFinished.xml", body({{"coinReward", "10"}})); },
         8},
        {"a GET", [&] { return server.get(TestServer::path("gameFinished") + "?" + body({{"coinReward", "10"}})); }, 32},
        {"a JSON body",
         [&] { return server.post(TestServer::path("gameFinished"), R"({"coinReward":10})", "application/json"); },
         32},
        {"a form that is not one",
         [&] { return server.post(TestServer::path("gameFinished"), body({{"coinReward", "10"}}) + "&broken%zz=1"); },
         32},
        {"a number that is text", [&] { return server.call("gameFinished", {{"coinReward", "ten"}}, session); }, 32},
        {"a negative reward", [&] { return server.call("gameFinished", {{"coinReward", "-10"}}, session); }, 32},
        {"a fraction", [&] { return server.call("gameFinished", {{"coinReward", "1.5"}}, session); }, 32},
        {"a missing parameter", [&] { return server.call("gameFinished", {}, session); }, 32},
        {"a flag that is not one",
         [&] { return server.call("playedGameWithCoins", {{"freePlay", "2"}, {"coinsSpent", "0"}}, session); },
         32},
        {"a week that is not a number",
         [&] { return server.call("getHighScoresWithTimeNoNewScore", {{"weekNumber", "last"}}, session); },
         32},
        {"a body over 64 KB",
         [&] { return server.post(TestServer::path("gameFinished"), body({{"coinReward", "10"}}) + "&pad=" + std::string(70000, 'a')); },
         32},
        {"more than 64 fields",
         [&] {
             std::string b = body({{"coinReward", "10"}});
             // The signed body already has fields of its own, so 64 more go over the limit
             // whatever their number.
             for (int i = 0; i < 64; ++i) b += "&f" + std::to_string(i) + "=1";
             return server.post(TestServer::path("gameFinished"), b);
         },
         32},
        {"a field over 8 KB",
         [&] { return server.post(TestServer::path("gameFinished"), body({{"coinReward", "10"}}) + "&pad=" + std::string(9000, 'a')); },
         32},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        Answer a = c.send();
        EXPECT_EQ(a.code(), c.code) << a.raw;
        EXPECT_FALSE(a.hasPayload()) << a.raw;
        // The session in these requests is a live one, yet a refusal doesn't repeat its token
        // either.
        EXPECT_FALSE(a.token()) << a.raw;
        // Compared after each case, so the trace names the first one that wrote something. The
        // baseline is the state after the one accepted reward.
        EXPECT_EQ(server.db.snapshot(), afterFirstUse);
    }
}

TEST(ServerProtocol, AFieldOfExactly8KBAndSixtyFourFieldsAreTaken) {
    TestServer server;
    std::string b = TestServer::signedBody(kSecret, server.nextSalt(), "", {});
    // The value alone is 8192 bytes, without its name, and is still taken; the refusal table uses
    // 9000.
    b += "&pad=" + std::string(8192, 'a');
    int fields = 5;  // hashedKey, salt, deviceType, bindingVersion, pad
    // Adds f5 to f63, which is 59 fields; with the 5 already there the body has exactly 64.
    for (; fields < 64; ++fields) b += "&f" + std::to_string(fields) + "=1";
    EXPECT_EQ(server.post(TestServer::path("getServerTime"), b).code(), 1);
}

TEST(ServerProtocol, ASaltMayBeUsedAgainInAnotherSessionAndAfterTenMinutes) {
    TestServer server;
    server.setClock(kWednesday);
    const std::string a = server.call("getServerTime").token().value();
    const std::string b = server.call("getServerTime").token().value();
    const std::string once = TestServer::signedBody(kSecret, 777, a, {});
    EXPECT_EQ(server.post(TestServer::path("getServerTime"), once).code(), 1);
    // Byte for byte the request that was just accepted, so only the salt's earlier use can refuse
    // it.
    EXPECT_EQ(server.post(TestServer::path("getServerTime"), once).code(), 2);
    // The same salt 777 passes under the other token, so used salts are remembered per session.
    EXPECT_EQ(server.post(TestServer::path("getServerTime"), TestServer::signedBody(kSecret, 777, b, {})).code(), 1);

    server.setClock(kWednesday + 599);
    EXPECT_EQ(server.post(TestServer::path("getServerTime"), once).code(), 2);
    // Past the window the session itself has lived on (idle time is an hour by default).
    server.setClock(kWednesday + 601);
    // The refused try at +599 did not renew the salt's ten minutes. Had it done so, the salt would
    // still be blocked here, up to about +1199.
    EXPECT_EQ(server.post(TestServer::path("getServerTime"), once).code(), 1);
}

TEST(ServerProtocol, AnIdleSessionExpiresAndLosesItsPlayer) {
    // A short idle time, so that the limit is reached long before the default hour.
    TestServer server({.settings = {{"sessionIdleSeconds", 120}}});
    server.setClock(kWednesday);
    server.addUser("tokenAnn", kAnn);
    const std::string session = server.connect("tokenAnn");
    server.setClock(kWednesday + 100);
    EXPECT_EQ(server.call("checkSessionValid", {{"accessToken", "tokenAnn"}}, session).payload(), true);
    // Used at +100, so it lives until +220.
    server.setClock(kWednesday + 219);
    // 119 seconds after the last use, one short of the limit. This use moves the end on to +339.
    EXPECT_EQ(server.call("gameFinished", {{"coinReward", "1"}}, session).code(), 1);
    // +340 is 121 seconds after the last use, just past the 120 allowed.
    server.setClock(kWednesday + 219 + 121);
    // An expired session is no error for this method: it answers code 1 with false and hands out a
    // new token.
    Answer late = server.call("checkSessionValid", {{"accessToken", "tokenAnn"}}, session);
    EXPECT_EQ(late.code(), 1);
    EXPECT_EQ(late.payload(), false);
    ASSERT_TRUE(late.token());
    EXPECT_NE(*late.token(), session);
    // The old token is not revived by having been sent again; a call that needs the player is
    // refused with 2.
    EXPECT_EQ(server.call("gameFinished", {{"coinReward", "1"}}, session).code(), 2);
}

TEST(ServerProtocol, LogsOneLinePerRequestWithoutKeysTokensOrSalts) {
    TestServer server;
    server.addUser("tokenAnnSecretValue", kAnn);
    const std::string session = server.connect("tokenAnnSecretValue");
    // A fixed salt, so that both it and the hash made from it can be looked for in the log.
    const std::string body = TestServer::signedBody(kSecret, 9876543, session, {{"coinReward", "3"}});
    server.post(TestServer::path("gameFinished"), body);
    server.post(TestServer::path("gameFinished"), body);  // refused: the salt again
    server.call("getServerTime", {}, "");
    // The process is stopped before its lines are read, so the log is complete when it is
    // searched.
    server.process().stop(SIGTERM);

    std::vector<std::string> requestLines;
    for (const std::string& line : server.process().lines()) {
        // Each line is searched, start-up and shutdown included, not just those of requests. The
        // hash is on the list because it travels in the body like the salt.
        for (const std::string& secret : {std::string(kApiKey), std::string(kSecret), session,
                                          std::string("tokenAnnSecretValue"), std::string("9876543"),
                                          server::md5Hex(std::string(kSecret) + "9876543")}) {
            EXPECT_EQ(line.find(secret), std::string::npos) << line;
        }
        if (line.find(" POST ") != std::string::npos) requestLines.push_back(line);
    }
    // One sync from connect, the two gameFinished requests and getServerTime make four.
    ASSERT_EQ(requestLines.size(), 4u);
    EXPECT_TRUE(std::regex_search(requestLines[0], std::regex(" POST syncUserNoScores 1 200 [0-9.]+ms$")));
    // The third line is the repeated body. The refusal shows in the code 2 and the reason at the
    // end, while the HTTP status stays 200.
    EXPECT_TRUE(std::regex_search(requestLines[2], std::regex(" POST gameFinished 2 200 [0-9.]+ms \\(salt reused\\)$")));
}

TEST(ServerProtocol, StopsOnSigtermAfterTheRequestBeingServedHasFinished) {
    TestServer server;
    server.addUser("tokenAnn", kAnn);
    // Holds back the Graph's answer to /me, which keeps the sync unfinished for as long as the
    // test needs.
    server.graph.on("/me", fixtures::GraphAnswer::json({{"id", kAnn.id}, {"first_name", "Ann"}, {"last_name", "Archer"}}).stalled());
    // The call blocks until the server answers, so it needs a thread of its own. A deferred launch
    // would not send anything before get(), and the wait for the stalled request would fail.
    auto pending = std::async(std::launch::async, [&] {
        return server.call("syncUserNoScores", {{"accessToken", "tokenAnn"}, {"numCoins", "0"}, {"numPlays", "5"},
                                                {"playTimestamp", "0"}, {"highScore", "0"}, {"highScoreTime", "0"},
                                                {"infinitePlays", "false"}, {"adsRemoved", "false"},
                                                {"hasRated", "false"}, {"hasUserID", "false"}});
    });
    // The sync is inside the server once the Graph has been asked.
    ASSERT_TRUE(server.graph.waitForStalled(1));
    // Only sends the signal. The exit status is collected further down by stop(), once the pending
    // answer has arrived.
    kill(server.process().pid(), SIGTERM);
    // The Graph is released only after the server has logged the signal. Otherwise the sync could
    // finish first and the test would show nothing about shutting down.
    ASSERT_TRUE(server.process().waitForLine([](const std::string& l) { return l.find("SIGTERM") != std::string::npos; }));
    server.graph.releaseStalled();
    Answer a = pending.get();
    EXPECT_EQ(a.code(), 1) << a.raw;
    EXPECT_EQ(fixtures::ServerProcess::exitCode(server.process().stop(SIGTERM)), 0);
    EXPECT_EQ(server.process().lines().back(), "quillow-server: stopped");
    // Read after the process has ended: the player's row was really stored, not just reported in
    // the answer.
    EXPECT_EQ(server.db.query("SELECT first_name FROM players"), (std::vector<std::vector<std::string>>{{"Ann"}}));
}

}  // namespace
}  // namespace server_test
