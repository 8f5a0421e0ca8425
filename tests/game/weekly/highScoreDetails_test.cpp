// The weekly table of friends: fetched from a loopback stand-in for the backend, the player's
// own best taken from it, and a failed fetch leaving social-network mode.

#include <gtest/gtest.h>

#include <string>

#include "game/gameScripts/highScoreDetails.hpp"
#include "game/gameScripts/kumulosReports.hpp"
#include "tests/fixtures/backend_rig.hpp"
#include "tests/game/profile/profileSupport.hpp"

using game::HighScoreDetails;
using Json = engine::Json;
using profile_test::kWednesday;

namespace {

// Exercises the weekly table's fetch and the two helpers that read its fields. WeeklyRig joins a
// stub backend, a player profile and the details object on one settable clock. A test scripts the
// stub's answer, runs update() to the callback, then compares the kept table and the profile's
// best, its time and its usingFacebook flag. Two tests build their own HighScoreDetails, to reach
// a dead backend and to destroy it in mid-request. The last two call the static helpers directly,
// with no rig.
Json record(const Json& fbuid, const std::string& first, const Json& score, const Json& time) {
    Json r = {{"first_name", first}, {"last_name", first + "son"}, {"highScore", score}, {"highScoreTime", time}};
    // A null id leaves the key out altogether, which gives a record that belongs to nobody.
    if (!fbuid.is_null()) r["fbuid"] = fbuid;
    return r;
}

// Members are built top to bottom and destroyed in reverse, so the order matters: profile refers
// to encrypter, reports and gameDetails, and details refers to rig.api and profile. Keep each one
// below what it uses.
struct WeeklyRig {
    WeeklyRig() {
        profile.fbuid = "100001";
        profile.usingFacebook = true;
        // The starting best of 777 at time 1 matches no expected result, so a test that finds
        // 450000 or 0 afterwards knows that the fetch wrote it.
        profile.highScore = 777;
        profile.highScoreTime = 1;
    }

    // Runs one updateScores to its end; answers whether the callback came.
    bool update() {
        bool done = false;
        details.updateScores([&] { done = true; });
        // The answer arrives only while the rig is pumped. Returning done rather than assuming
        // success lets the caller's ASSERT_TRUE stop a test whose callback never came.
        rig.pumpUntil([&] { return done; });
        return done;
    }

    fixtures::BackendRig rig;
    profile_test::TempDocuments docs;
    game::FileEncrypter encrypter{docs.files()};
    game::KumulosReports reports{rig.api};
    game::GameDetails gameDetails;
    // Both clocks are lambdas that read this member, so the profile and the details agree on the
    // time and it stands still during a test.
    int64_t now = kWednesday;
    game::PlayerDetails profile{{.encrypter = encrypter,
                                 .reports = reports,
                                 .gameDetails = gameDetails,
                                 .utcTime = [this] { return now; }},
                                {},
                                {}};
    HighScoreDetails details{rig.api, profile, [this] { return now; }};
};

TEST(HighScoreDetails, FetchesTheCurrentWeekAndTakesThePlayersBestFromIt) {
    WeeklyRig w;
    // Score and time come as numbers for Ann and as texts for Bob. Bob's id appears twice, and the
    // later record with score 1 must not replace 450000.
    const Json table = Json::array({record("100002", "Ann", 900000, kWednesday - 50),
                                    record("100001", "Bob", "450000", std::to_string(kWednesday - 99)),
                                    record("100001", "Bob again", 1, 1)});
    w.rig.stub.on("getHighScoresWithTimeNoNewScore", fixtures::BackendAnswer::payload(table));

    ASSERT_TRUE(w.update());

    const auto sent = w.rig.stub.requestsFor("getHighScoresWithTimeNoNewScore");
    ASSERT_EQ(sent.size(), 1u);
    EXPECT_EQ(sent[0].param("weekNumber"), "0");
    ASSERT_TRUE(w.details.highScores());
    EXPECT_EQ(*w.details.highScores(), table);
    // The first record of the player counts; numeric texts read as numbers.
    EXPECT_EQ(w.profile.highScore, 450000);
    EXPECT_EQ(w.profile.highScoreTime, kWednesday - 99);
    EXPECT_TRUE(w.profile.usingFacebook);
}

TEST(HighScoreDetails, APlayerWithoutARecordHasNoScoreAsOfNow) {
    WeeklyRig w;
    // Neither record is the player's: one has another id and one has none. The old best of 777
    // therefore falls to 0, stamped with the clock's time rather than a record's 5.
    w.rig.stub.on("getHighScoresWithTimeNoNewScore",
                  fixtures::BackendAnswer::payload(Json::array({record("100002", "Ann", 900000, 5),
                                                                record(nullptr, "Nobody", 800000, 5)})));
    ASSERT_TRUE(w.update());
    EXPECT_EQ(w.profile.highScore, 0);
    EXPECT_EQ(w.profile.highScoreTime, kWednesday);
    EXPECT_TRUE(w.profile.usingFacebook);
}

TEST(HighScoreDetails, AFailedFetchLeavesFacebookModeAndKeepsTheLastTable) {
    // The failures range from an unreadable body to a well-formed answer whose payload is 17
    // instead of a list. All must end the same way.
    const struct {
        const char* name;
        fixtures::BackendAnswer answer;
    } cases[] = {
        {"not JSON", fixtures::BackendAnswer::raw("<html>oops</html>")},
        {"HTTP 500", fixtures::BackendAnswer::httpStatus(500, "")},
        {"no payload", fixtures::BackendAnswer::withoutPayload()},
        {"backend failure", fixtures::BackendAnswer::failure(32, "Invalid request")},
        {"a number", fixtures::BackendAnswer::payload(17)},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        // A new rig for each case starts with usingFacebook true again, since the case before it
        // has cleared the flag.
        WeeklyRig w;
        const Json table = Json::array({record("100001", "Bob", 300, 40)});
        // Queued answers are used in order: the first update gets the good table, the second gets
        // the failure.
        w.rig.stub.onNext("getHighScoresWithTimeNoNewScore", fixtures::BackendAnswer::payload(table));
        w.rig.stub.onNext("getHighScoresWithTimeNoNewScore", c.answer);
        ASSERT_TRUE(w.update());
        // The first update set 300 and 40 from the table. Changing them to 12 and 34 shows that a
        // failed fetch neither reads the kept table again nor resets the best to 0.
        w.profile.highScore = 12;
        w.profile.highScoreTime = 34;

        // The callback comes after a failure too, so a caller waiting on it is not left hanging.
        ASSERT_TRUE(w.update());
        EXPECT_FALSE(w.profile.usingFacebook);
        ASSERT_TRUE(w.details.highScores());
        EXPECT_EQ(*w.details.highScores(), table);
        EXPECT_EQ(w.profile.highScore, 12);
        EXPECT_EQ(w.profile.highScoreTime, 34);
    }
}

TEST(HighScoreDetails, AnUnreachableBackendLeavesFacebookMode) {
    WeeklyRig w;
    HighScoreDetails::PlayerScore before = w.details.getScoreForPlayer(w.profile.fbuid);
    EXPECT_EQ(before, (HighScoreDetails::PlayerScore{0, kWednesday}));  // no table yet

    fixtures::BackendRig down({.backendUp = false});
    // This object talks to the dead backend but shares w's profile, which is where the cleared
    // flag is seen.
    HighScoreDetails details{down.api, w.profile, [&] { return w.now; }};
    bool done = false;
    details.updateScores([&] { done = true; });
    ASSERT_TRUE(down.pumpUntil([&] { return done; }));
    EXPECT_FALSE(w.profile.usingFacebook);
    EXPECT_FALSE(details.highScores());
}

TEST(HighScoreDetails, AnAnswerArrivingAfterTheTableHasGoneIsDropped) {
    fixtures::BackendRig rig;
    rig.stub.on("getHighScoresWithTimeNoNewScore", fixtures::BackendAnswer::payload(Json::array()).stalled());
    profile_test::ProfileRig p;
    p.profile.usingFacebook = true;
    bool called = false;
    {
        HighScoreDetails details{rig.api, p.profile, [] { return kWednesday; }};
        details.updateScores([&] { called = true; });
        // Waiting until the stub holds the request ensures that the scope ends with the fetch
        // truly under way, not before it was sent.
        ASSERT_TRUE(rig.pumpUntil([&] { return rig.stub.stalledCount() == 1; }));
    }
    rig.stub.releaseStalled();
    rig.pumpIdle();
    EXPECT_FALSE(called);
    // Still true: the late answer is not treated as a failed fetch either.
    EXPECT_TRUE(p.profile.usingFacebook);
}

TEST(HighScoreDetails, UserIdsMatchAcrossNumbersAndTexts) {
    // Ids match by their text, whichever JSON type carries it, so 100001.0 equals "100001" but
    // "0100001" does not equal 100001. Null, empty and object ids match nothing, not even
    // themselves, so records without an id are never taken for the player's.
    const struct {
        Json a, b;
        bool same;
    } cases[] = {
        {"100001", "100001", true},
        {100001, "100001", true},
        {"100001", 100001.0, true},
        {100001, 100001, true},
        {"100001", "100002", false},
        {nullptr, nullptr, false},
        {"", "", false},
        {Json::object(), Json::object(), false},
        {"0100001", 100001, false},
    };
    for (const auto& c : cases) {
        EXPECT_EQ(HighScoreDetails::sameUser(c.a, c.b), c.same) << c.a << " vs " << c.b;
    }
}

TEST(HighScoreDetails, NumbersReadFromNumbersAndNumericTexts) {
    // Fractions are cut, not rounded: 12.9 gives 12. Blanks around a number are allowed, but a
    // text with anything else after the digits gives 0 as a whole, as do null, booleans and
    // arrays.
    const struct {
        Json value;
        int64_t number;
    } cases[] = {
        {1234567, 1234567}, {"1234567", 1234567}, {" 42 ", 42}, {"12.9", 12}, {12.9, 12},
        {"abc", 0},         {"12abc", 0},         {nullptr, 0}, {true, 0},    {Json::array({1}), 0},
    };
    for (const auto& c : cases) {
        EXPECT_EQ(HighScoreDetails::numberOf(c.value), c.number) << c.value;
    }
}

}  // namespace
