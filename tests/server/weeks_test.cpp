// The weekly tables: each best lands in the week of its time, the previous week's table stays
// readable after the roll-over, and times outside the current week are refused.

#include <gtest/gtest.h>

#include "tests/server/harness.hpp"

namespace server_test {
namespace {

const fixtures::GraphUser kAnn{"100000000000001", "Ann", "Archer"};
const fixtures::GraphUser kBob{"100000000000002", "Bob", "Baker"};
constexpr int64_t kWeek = 683;  // the week of kWednesday, ending at kWeekEnd

Answer save(TestServer& s, const std::string& session, int64_t score, int64_t time) {
    return s.call("saveScoreWithTime", {{"highScore", std::to_string(score)}, {"highScoreTime", std::to_string(time)}},
                  session);
}

// (fbuid, score) of each row of a table.
std::vector<std::pair<std::string, int64_t>> rows(const Answer& a) {
    std::vector<std::pair<std::string, int64_t>> out;
    for (const auto& r : a.payload()) out.emplace_back(r["fbuid"].get<std::string>(), r["highScore"].get<int64_t>());
    return out;
}

Answer table(TestServer& s, const std::string& session, int64_t week) {
    return s.call("getHighScoresWithTimeNoNewScore", {{"weekNumber", std::to_string(week)}}, session);
}

TEST(ServerWeeks, TheLastSecondOfAWeekAndTheFirstOfTheNextLandInTheirOwnWeeks) {
    TestServer server;
    server.addUser("tokenAnn", kAnn);
    server.addUser("tokenBob", kBob);
    server.befriend(kAnn.id, kBob);
    server.setClock(kWeekEnd - 5);
    const std::string ann = server.connect("tokenAnn");
    const std::string bob = server.connect("tokenBob");
    ASSERT_EQ(save(server, ann, 500000, kWeekEnd - 1).code(), 1);
    ASSERT_EQ(save(server, bob, 400000, kWeekEnd - 3).code(), 1);

    server.setClock(kWeekEnd + 5);
    ASSERT_EQ(save(server, ann, 300000, kWeekEnd).code(), 1);
    // Bob's best made a second before the end reaches the server after it: still his week's.
    ASSERT_EQ(save(server, bob, 450000, kWeekEnd - 1).code(), 1);

    using Rows = std::vector<std::pair<std::string, int64_t>>;
    EXPECT_EQ(rows(table(server, ann, 0)), (Rows{{kAnn.id, 300000}}));
    EXPECT_EQ(rows(table(server, ann, kWeek + 1)), (Rows{{kAnn.id, 300000}}));
    // Last week's table after the roll-over, best first; Bob has no score this week.
    EXPECT_EQ(rows(table(server, ann, kWeek)), (Rows{{kAnn.id, 500000}, {kBob.id, 450000}}));
    // Bob, without a score this week, is absent from his own table too.
    EXPECT_EQ(rows(table(server, bob, 0)), (Rows{{kAnn.id, 300000}}));
    Answer last = table(server, bob, kWeek);
    ASSERT_EQ(rows(last), (Rows{{kAnn.id, 500000}, {kBob.id, 450000}}));
    EXPECT_EQ(last.payload()[0]["highScoreTime"], kWeekEnd - 1);
    EXPECT_EQ(last.payload()[1]["highScoreTime"], kWeekEnd - 1);
}

TEST(ServerWeeks, TimesOutsideTheCurrentWeekAreRefused) {
    TestServer server;
    server.addUser("tokenAnn", kAnn);
    server.setClock(kWednesday);
    const std::string ann = server.connect("tokenAnn");
    const int64_t weekStart = kWeekEnd - 604800;
    struct Case {
        const char* what;
        int64_t time;
        int code;
    };
    const std::vector<Case> cases = {
        {"the first second of the week", weekStart, 1},
        {"now", kWednesday, 1},
        {"within the grace ahead of the clock", kWednesday + 300, 1},
        {"beyond the grace ahead of the clock", kWednesday + 301, 32},
        {"the last second of last week, days after it ended", weekStart - 1, 32},
        {"the next week", kWeekEnd, 32},
        {"the time 0 of a profile without a score", 0, 32},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        const std::string before = server.db.snapshot();
        Answer a = save(server, ann, 1000 + c.time % 1000, c.time);
        EXPECT_EQ(a.code(), c.code) << a.raw;
        if (c.code != 1) {
            EXPECT_EQ(server.db.snapshot(), before);
        }
    }
}

TEST(ServerWeeks, TheWeeksBestStaysAndEqualScoresRankInTheOrderTheyWereMade) {
    TestServer server;
    server.addUser("tokenAnn", kAnn);
    server.addUser("tokenBob", kBob);
    server.befriend(kAnn.id, kBob);
    server.setClock(kWednesday);
    const std::string ann = server.connect("tokenAnn");
    const std::string bob = server.connect("tokenBob");
    ASSERT_EQ(save(server, ann, 600000, kWednesday - 50).code(), 1);
    ASSERT_EQ(save(server, ann, 200000, kWednesday - 10).code(), 1);  // lower: the best stays
    ASSERT_EQ(save(server, bob, 600000, kWednesday - 60).code(), 1);
    Answer t = table(server, ann, 0);
    using Rows = std::vector<std::pair<std::string, int64_t>>;
    EXPECT_EQ(rows(t), (Rows{{kBob.id, 600000}, {kAnn.id, 600000}}));
    EXPECT_EQ(t.payload()[1]["highScoreTime"], kWednesday - 50);
    EXPECT_EQ(t.payload()[1]["first_name"], "Ann");
    EXPECT_EQ(t.payload()[1]["last_name"], "Archer");
}

TEST(ServerWeeks, AFriendWhoBeganPlayingAfterThePlayersSyncIsInTheirTable) {
    TestServer server;
    server.addUser("tokenAnn", kAnn);
    // The network lists only friends who already play: when Ann syncs, Bob is not one yet;
    // by the time he syncs, Ann is one of his.
    server.befriend(kBob.id, kAnn);
    server.addUser("tokenBob", kBob);
    server.setClock(kWednesday);
    const std::string ann = server.connect("tokenAnn");
    const std::string bob = server.connect("tokenBob");
    ASSERT_EQ(save(server, ann, 500000, kWednesday - 20).code(), 1);
    ASSERT_EQ(save(server, bob, 700000, kWednesday - 10).code(), 1);
    using Rows = std::vector<std::pair<std::string, int64_t>>;
    EXPECT_EQ(rows(table(server, ann, 0)), (Rows{{kBob.id, 700000}, {kAnn.id, 500000}}));
    EXPECT_EQ(rows(table(server, bob, 0)), (Rows{{kBob.id, 700000}, {kAnn.id, 500000}}));
}

}  // namespace
}  // namespace server_test
