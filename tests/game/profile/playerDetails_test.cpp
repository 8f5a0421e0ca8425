// The profile's rules: play regeneration, starting and finishing rounds, rewards, the backend
// sync, the pester rotation, and which backend reports go out when.

#include "game/gameScripts/playerDetails.hpp"

#include <gtest/gtest.h>

#include <optional>
#include <vector>

#include "engine/core/log.hpp"
#include "profileSupport.hpp"

using engine::Json;
using game::PlayerDetails;
using profile_test::kNextMonday;
using profile_test::kWednesday;
using profile_test::ProfileRig;
using Pester = PlayerDetails::Pester;

namespace {

constexpr int64_t T = kWednesday;

}  // namespace

// Whole periods turn into plays and the unfinished part carries over. With the fresh profile's
// 600-second period and stock of 5, starting at 3 plays and checking at T + 650 gives one play,
// moves the period start to T + 600 rather than to now, and leaves 600 - 50 = 550 seconds. Moving
// the start to now would cost the player those 50 seconds.
TEST(PlayerDetails, UpdatePlaysRegeneratesWholePeriods) {
    struct Case {
        const char* what;
        // A timestamp of 0 means that no period is running, which is the state of a full stock.
        // Plays and timestamp have to change together: when the stock fills up, the timestamp goes
        // back to 0.
        int64_t plays, timestamp, now;
        bool infinite;
        // The remaining seconds are 0 once the stock is full, otherwise between 1 and a whole
        // period: exactly at T + 600 one play is granted and the next wait is the full 600.
        int64_t expectPlays, expectTimestamp, expectRemaining;
        bool saves;
    };
    const Case cases[] = {
        {"one period and a part", 3, T, T + 650, false, 4, T + 600, 550, true},
        {"two periods fill the stock", 3, T, T + 1200, false, 5, 0, 0, true},
        {"just short of a period", 3, T, T + 599, false, 3, T, 1, false},
        {"exactly one period", 3, T, T + 600, false, 4, T + 600, 600, true},
        {"many periods never overfill", 0, T, T + 100000, false, 5, 0, 0, true},
        {"full stock runs no period", 5, 0, T, false, 5, 0, 0, false},
        {"plays above the stock are capped", 7, 0, T, false, 5, 0, 0, true},
        {"infinite plays restore the stock", 1, T, T + 10, true, 5, 0, 0, true},
        // Mended: a stock below the maximum with no period running would never refill, and
        // a period starting in the future would make the wait longer than a period.
        {"missing period starts now", 2, 0, T, false, 2, T, 600, true},
        {"period in the future restarts now", 2, T + 5000, T, false, 2, T, 600, true},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        ProfileRig rig;
        rig.profile.numPlays = c.plays;
        rig.profile.playTimestamp = c.timestamp;
        rig.profile.infinitePlays = c.infinite;
        rig.now = c.now;
        // The update has to come first, because the three checks after it read the state it leaves
        // behind. Its return value and secondsToNextPlay() must agree, so a caller can use either.
        EXPECT_EQ(rig.profile.updatePlays(), c.expectRemaining);
        EXPECT_EQ(rig.profile.numPlays, c.expectPlays);
        EXPECT_EQ(rig.profile.playTimestamp, c.expectTimestamp);
        EXPECT_EQ(rig.profile.secondsToNextPlay(), c.expectRemaining);
        // What changed plays or their period is in the file at once: a kill loses nothing.
        // A check that changes nothing writes nothing (the home screen checks every second).
        ASSERT_EQ(rig.docs.has("1.bin"), c.saves);
        // Without a save there is no file to read, so the contents are compared just in the cases
        // that write one.
        if (c.saves) {
            EXPECT_EQ((*rig.saved())["numPlays"], c.expectPlays);
            EXPECT_EQ((*rig.saved())["playTimestamp"], c.expectTimestamp);
        }
    }
}

// Period and stock come from the synced record instead of the built-in 600 and 5. At T + 950 three
// periods of 300 seconds have passed, so 1 play becomes 4, the period start moves to T + 900 and
// 300 - 50 = 250 seconds remain. The built-in period would have given a single play.
TEST(PlayerDetails, UpdatePlaysUsesTheBackendsPeriodAndStock) {
    ProfileRig rig;
    rig.profile.setFromResponse(Json::array({{{"numPlays", 1}, {"maxPlays", 8}, {"playSpawnTime", "300"},
                                              {"playTimestamp", T}}}));
    // The clock moves after the sync, so the elapsed time is counted by updatePlays() and not
    // while the record is applied.
    rig.now = T + 950;
    EXPECT_EQ(rig.profile.updatePlays(), 250);
    EXPECT_EQ(rig.profile.numPlays, 4);
    EXPECT_EQ(rig.profile.playTimestamp, T + 900);
}

// A paid round takes one play, unless plays are infinite or already at zero, and starts a period
// just when the stock was full before. The coins spent are limited to the range from 0 to what is
// owned, and the report carries the limited amount: asking for 25 with 10 owned spends 10, leaves
// 0 and reports 10.
TEST(PlayerDetails, StartingARound) {
    struct Case {
        const char* what;
        bool freePlay, infinite;
        // Here coins is the amount owned before the round and spent is the amount the caller asks
        // for, which may be negative or more than is owned.
        int64_t plays, timestamp, coins, spent;
        int64_t expectPlays, expectTimestamp, expectCoins;
        const char* report;  // sent while connected
    };
    // A period already under way. It differs from the rig's current time, so a period wrongly
    // restarted by the round would show up as T, and the player would lose the 200 seconds already
    // waited.
    const int64_t earlier = T - 200;
    const Case cases[] = {
        {"from a full stock starts the period", false, false, 5, 0, 30, 30, 4, T, 0,
         "playedGameWithCoins(0,30)"},
        {"from 4 of 5 keeps the period", false, false, 4, earlier, 50, 10, 3, earlier, 40,
         "playedGameWithCoins(0,10)"},
        {"a free round uses no play", true, false, 4, earlier, 50, 20, 4, earlier, 30,
         "playedGameWithCoins(1,20)"},
        {"a free round from a full stock starts nothing", true, false, 5, 0, 0, 0, 5, 0, 0,
         "playedGameWithCoins(1,0)"},
        {"infinite plays use none", false, true, 5, 0, 10, 10, 5, 0, 0,
         "playedGameWithCoins(1,10)"},
        {"never more coins than owned", false, false, 3, earlier, 10, 25, 2, earlier, 0,
         "playedGameWithCoins(0,10)"},
        {"no negative spending", false, false, 3, earlier, 10, -5, 2, earlier, 10,
         "playedGameWithCoins(0,0)"},
        {"no plays below zero", false, false, 0, earlier, 10, 0, 0, earlier, 10,
         "playedGameWithCoins(0,0)"},
    };
    for (bool connected : {false, true}) {
        for (const Case& c : cases) {
            SCOPED_TRACE(std::string(c.what) + (connected ? ", connected" : ", offline"));
            ProfileRig rig;
            rig.profile.usingFacebook = connected;
            rig.profile.infinitePlays = c.infinite;
            rig.profile.numPlays = c.plays;
            rig.profile.playTimestamp = c.timestamp;
            rig.profile.numCoins = c.coins;
            // The total goes from 9 to 10 in every case, so free rounds, rounds with infinite
            // plays and rounds without a play left all count as played.
            rig.profile.totalPlays = 9;
            rig.profile.playedGameWithCoins(c.freePlay, c.spent);
            EXPECT_EQ(rig.profile.numPlays, c.expectPlays);
            EXPECT_EQ(rig.profile.playTimestamp, c.expectTimestamp);
            EXPECT_EQ(rig.profile.numCoins, c.expectCoins);
            EXPECT_EQ(rig.profile.totalPlays, 10);
            // Offline nothing is reported, though the profile changes in the same way and is
            // saved.
            EXPECT_EQ(rig.reports.sent,
                      connected ? std::vector<std::string>{c.report} : std::vector<std::string>{});
            // Stops the test when no file was written, because the lines below dereference the
            // result.
            ASSERT_TRUE(rig.saved());
            EXPECT_EQ((*rig.saved())["numCoins"], c.expectCoins);
            EXPECT_EQ((*rig.saved())["numPlays"], c.expectPlays);
            EXPECT_EQ((*rig.saved())["totalPlays"], 10);
        }
    }
}

// A round pays its coins, with a negative amount counted as 0, and replaces the best score just
// when the new one is strictly higher. From a best of 1500000, a score of 1500001 is new and takes
// the current time, while another 1500000 leaves both score and time alone. Reports and the
// Facebook post need a connection; the save does not.
TEST(PlayerDetails, FinishingARound) {
    struct Case {
        const char* what;
        int64_t coinsWon, score;
        bool isNew;
        int64_t expectCoins, expectBest, expectBestTime;
        std::vector<std::string> reports;  // while connected
        std::vector<int64_t> posts;        // while connected
    };
    // Set well before the round, so an old time that was kept cannot be mistaken for a new one.
    const int64_t bestTime = T - 5000;
    const Case cases[] = {
        {"a better score", 2, 1500001, true, 12, 1500001, T + 30,
         {"gameFinished(2)", "saveScoreWithTime(1500001," + std::to_string(T + 30) + ")"}, {1500001}},
        {"an equal score is not new", 5, 1500000, false, 15, 1500000, bestTime,
         {"gameFinished(5)"}, {}},
        {"a lower score", 2, 10, false, 12, 1500000, bestTime, {"gameFinished(2)"}, {}},
        {"no coins taken away", -20, 10, false, 10, 1500000, bestTime, {"gameFinished(0)"}, {}},
    };
    for (bool connected : {false, true}) {
        for (const Case& c : cases) {
            SCOPED_TRACE(std::string(c.what) + (connected ? ", connected" : ", offline"));
            ProfileRig rig;
            rig.profile.usingFacebook = connected;
            rig.profile.numCoins = 10;
            rig.profile.highScore = 1500000;
            rig.profile.highScoreTime = bestTime;
            rig.profile.highScoreEndTime = kNextMonday;
            // Moved off the rig's starting time to prove that a new best is stamped with the clock
            // at the end of the round, here T + 30.
            rig.now = T + 30;
            EXPECT_EQ(rig.profile.gameFinished(c.coinsWon, c.score), c.isNew);
            EXPECT_EQ(rig.profile.numCoins, c.expectCoins);
            EXPECT_EQ(rig.profile.highScore, c.expectBest);
            EXPECT_EQ(rig.profile.highScoreTime, c.expectBestTime);
            // A new best changes the score and its time but leaves the end time as it was.
            EXPECT_EQ(rig.profile.highScoreEndTime, kNextMonday);
            // The vectors are compared in order, so the coins of the round have to be reported
            // before the new best score. A score that is not new sends the coin report alone.
            EXPECT_EQ(rig.reports.sent, connected ? c.reports : std::vector<std::string>{});
            EXPECT_EQ(rig.facebookPosts, connected ? c.posts : std::vector<int64_t>{});
            ASSERT_TRUE(rig.saved());
            EXPECT_EQ((*rig.saved())["highScore"], c.expectBest);
            EXPECT_EQ((*rig.saved())["numCoins"], c.expectCoins);
        }
    }
}

// The variants for coins pay 100 for rating or installing and 50 for a like, and leave the plays
// alone. The plain variants fill the plays to the stock and pay no coins. Unlike the round
// reports, these go out offline as well.
TEST(PlayerDetails, RewardsAreReportedWhetherOrNotConnected) {
    struct Case {
        const char* what;
        // A pointer to member function lets one table drive all six operations, which share the
        // same signature.
        void (PlayerDetails::*operation)();
        const char* report;
        int64_t coins, plays;
        // Installing sets none of these flags, so both install rows expect them to stay false.
        bool rated, likesUs, likesGame;
    };
    const Case cases[] = {
        {"justRated", &PlayerDetails::justRated, "ratedApp()", 10, 5, true, false, false},
        {"justRatedForCoins", &PlayerDetails::justRatedForCoins, "ratedAppForCoins()", 110, 1, true, false, false},
        {"installApp", &PlayerDetails::installApp, "installApp()", 10, 5, false, false, false},
        {"installAppForCoins", &PlayerDetails::installAppForCoins, "installAppForCoins()", 110, 1, false, false, false},
        {"justLikedUsForCoins", &PlayerDetails::justLikedUsForCoins, "likedUsForCoins()", 60, 1, false, true, false},
        {"justLikedGameForCoins", &PlayerDetails::justLikedGameForCoins, "likedGameForCoins()", 60, 1, false, false, true},
    };
    for (bool connected : {false, true}) {
        for (const Case& c : cases) {
            SCOPED_TRACE(std::string(c.what) + (connected ? ", connected" : ", offline"));
            ProfileRig rig;
            rig.profile.usingFacebook = connected;
            rig.profile.numCoins = 10;
            // Below the stock of 5, so that a refill, 1 to 5, can be told from plays left
            // untouched.
            rig.profile.numPlays = 1;
            (rig.profile.*c.operation)();
            EXPECT_EQ(rig.profile.numCoins, c.coins);
            EXPECT_EQ(rig.profile.numPlays, c.plays);
            EXPECT_EQ(rig.profile.hasRated, c.rated);
            EXPECT_EQ(rig.profile.likesUs, c.likesUs);
            EXPECT_EQ(rig.profile.likesGame, c.likesGame);
            EXPECT_EQ(rig.reports.sent, std::vector<std::string>{c.report});
            ASSERT_TRUE(rig.saved());
            EXPECT_EQ((*rig.saved())["numCoins"], c.coins);
            EXPECT_EQ((*rig.saved())["hasRated"], c.rated);
        }
    }
}

// Offline an invitation returns false and changes neither coins nor plays. Connected it returns
// true and gives either one play or 5 coins. The play is added on top without a cap, so a full
// stock of 5 becomes 6 instead of the reward being lost.
TEST(PlayerDetails, AnInvitationPaysOnlyInSocialModeAndIsSavedAtOnce) {
    struct Case {
        const char* what;
        bool (PlayerDetails::*operation)();
        const char* report;
        int64_t coins, plays;
    };
    const Case cases[] = {
        {"invitedFriend", &PlayerDetails::invitedFriend, "invitedFriend()", 10, 6},
        {"invitedFriendForCoins", &PlayerDetails::invitedFriendForCoins, "invitedFriendForCoins()", 15, 5},
    };
    for (bool connected : {false, true}) {
        for (const Case& c : cases) {
            SCOPED_TRACE(std::string(c.what) + (connected ? ", connected" : ", offline"));
            ProfileRig rig;
            rig.profile.usingFacebook = connected;
            rig.profile.numCoins = 10;
            rig.profile.numPlays = 5;  // full: the play goes above the maximum until updatePlays
            // Saved beforehand so that a file exists in both modes. When connected, that file
            // still holds 10 coins and 5 plays, so the comparisons at the end fail unless the
            // invitation itself writes a new one.
            ASSERT_TRUE(rig.profile.saveLocally());
            EXPECT_EQ((rig.profile.*c.operation)(), connected);
            EXPECT_EQ(rig.profile.numCoins, connected ? c.coins : 10);
            EXPECT_EQ(rig.profile.numPlays, connected ? c.plays : 5);
            EXPECT_EQ(rig.reports.sent, connected ? std::vector<std::string>{c.report} : std::vector<std::string>{});
            ASSERT_TRUE(rig.saved());
            EXPECT_EQ((*rig.saved())["numCoins"], rig.profile.numCoins);
            EXPECT_EQ((*rig.saved())["numPlays"], rig.profile.numPlays);
        }
    }
}

// A refill goes to the stock the backend sent: 2 plays become 7. A refill tied to the built-in
// stock would stop at 5.
TEST(PlayerDetails, FullPlaysFollowTheBackendsStock) {
    ProfileRig rig;
    rig.profile.setFromResponse(Json::array({{{"numPlays", 2}, {"maxPlays", 7}}}));
    rig.profile.installApp();
    EXPECT_EQ(rig.profile.numPlays, 7);
}

// The first element of the answer is the user record; the second, with its 99999 coins, must be
// ignored. Numbers may arrive as numbers or as text, even with blanks around them, so " 12 " is
// read as 12. Backend values replace local ones instead of adding to them: 3 local coins become
// 150.
TEST(PlayerDetails, SetFromResponseAppliesTheUserRecord) {
    // The rig's placeholder names differ from those in the record, so the name checks prove that
    // the record's names were taken over.
    ProfileRig rig({}, {.forename = "Your", .surname = "Score"});
    rig.profile.numCoins = 3;
    const Json answer = Json::array({{
        {"fbuid", "100004567890123"}, {"userID", 4711},          {"numCoins", "150"},
        {"numPlays", 4},              {"totalPlays", " 12 "},    {"playTimestamp", T - 60},
        {"highScore", "880000"},      {"highScoreTime", T - 7200}, {"firstname", "Ada"},
        {"surname", "Byron"},         {"maxPlays", "6"},         {"playSpawnTime", 900},
        {"hasInfinitePlays", "0"},    {"adsRemoved", 1},         {"hasRated", "1"},
        {"gameSettings", Json::array({{{"roundLengthMS", "120000"}}})},
    }, {{"numCoins", 99999}}});
    EXPECT_TRUE(rig.profile.setFromResponse(answer));
    const PlayerDetails& p = rig.profile;
    EXPECT_EQ(p.fbuid, "100004567890123");
    EXPECT_EQ(p.userID, 4711);
    EXPECT_EQ(p.numCoins, 150);  // the connect reward comes in the record; nothing is added
    EXPECT_EQ(p.numPlays, 4);
    EXPECT_EQ(p.totalPlays, 12);
    EXPECT_EQ(p.playTimestamp, T - 60);
    EXPECT_EQ(p.highScore, 880000);
    EXPECT_EQ(p.highScoreTime, T - 7200);
    // The record carries no end time of its own, yet after the sync the profile must hold the
    // Monday that follows.
    EXPECT_EQ(p.highScoreEndTime, kNextMonday);
    EXPECT_EQ(p.forename, "Ada");
    EXPECT_EQ(p.surname, "Byron");
    EXPECT_EQ(p.maxPlays, 6);
    EXPECT_EQ(p.playSpawnTime, 900);
    EXPECT_FALSE(p.infinitePlays);
    EXPECT_TRUE(p.adsRemoved);
    EXPECT_TRUE(p.hasRated);
    // Nothing in the record says so: accepting a user record is what switches the profile to
    // connected, and that in turn opens the reports limited to connected play.
    EXPECT_TRUE(p.usingFacebook);
    // The settings nested in the user record go to the separate game details object, with the same
    // reading of numbers from text.
    EXPECT_EQ(rig.gameDetails.roundLengthMS, 120000);
    // Applying the backend's own values must not send them back as reports.
    EXPECT_TRUE(rig.reports.sent.empty());
    ASSERT_TRUE(rig.saved());
    EXPECT_EQ((*rig.saved())["numCoins"], 150);
    EXPECT_EQ((*rig.saved())["usingFacebook"], true);
    EXPECT_EQ((*rig.saved())["fbuid"], "100004567890123");
}

// Flags are merged with a logical or, so a record can set hasRated or infinite plays but never
// clear them. A stock or period of zero or less, or a missing one, keeps the current value, since
// a stock of 0 would leave no room for plays and a period of 0 cannot be counted in. Missing or
// unreadable counts become 0.
TEST(PlayerDetails, SetFromResponseEdgeCases) {
    struct Case {
        const char* what;
        Json record;
        // Local flags as they stand before the sync. Together with the record they decide the
        // expected flags, and infinite plays from either side fill the stock: with a backend stock
        // of 9, 1 play becomes 9.
        bool localRated, localInfinite;
        bool expectRated, expectInfinite;
        int64_t expectPlays, expectMax, expectSpawn;
    };
    const Case cases[] = {
        {"hasRated \"0\" never clears a local true", {{"hasRated", "0"}, {"numPlays", 2}}, true, false,
         true, false, 2, 5, 600},
        {"missing flags set nothing", {{"numPlays", 2}}, false, false, false, false, 2, 5, 600},
        {"a local infinite-plays flag stays and fills the stock", {{"hasInfinitePlays", 0}, {"numPlays", 1}},
         false, true, false, true, 5, 5, 600},
        {"infinite plays from the record fill the backend's stock",
         {{"hasInfinitePlays", "1"}, {"numPlays", 1}, {"maxPlays", 9}}, false, false, false, true, 9, 9, 600},
        {"zero stock and period keep ours", {{"numPlays", 3}, {"maxPlays", 0}, {"playSpawnTime", "0"}},
         false, false, false, false, 3, 5, 600},
        {"missing stock and period keep ours", {{"numPlays", 3}}, false, false, false, false, 3, 5, 600},
        {"negative stock and period keep ours", {{"numPlays", 3}, {"maxPlays", -2}, {"playSpawnTime", -600}},
         false, false, false, false, 3, 5, 600},
        {"junk numbers count as zero", {{"numPlays", "many"}}, false, false, false, false, 0, 5, 600},
        {"negative plays count as none", {{"numPlays", -3}}, false, false, false, false, 0, 5, 600},
        {"numbers past 2^53 are held there, and past int64_t are not numbers",
         {{"numPlays", "9223372036854775807"}, {"maxPlays", INT64_MAX}, {"playSpawnTime", 1e300},
          {"highScoreTime", INT64_MAX}, {"playTimestamp", INT64_MIN}},
         false, false, false, false, int64_t{1} << 53, int64_t{1} << 53, 600},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        ProfileRig rig;
        rig.profile.hasRated = c.localRated;
        rig.profile.infinitePlays = c.localInfinite;
        // The number limits show in the last case: INT64_MAX is held at 2^53, the point up to
        // which a double represents each integer exactly, while 1e300 does not fit int64_t, counts
        // as no number and leaves the period at 600. That record's two extreme times are not
        // compared afterwards; the call just has to accept them.
        EXPECT_TRUE(rig.profile.setFromResponse(Json::array({c.record})));
        EXPECT_EQ(rig.profile.hasRated, c.expectRated);
        EXPECT_EQ(rig.profile.infinitePlays, c.expectInfinite);
        EXPECT_EQ(rig.profile.numPlays, c.expectPlays);
        EXPECT_EQ(rig.profile.maxPlays, c.expectMax);
        EXPECT_EQ(rig.profile.playSpawnTime, c.expectSpawn);
        EXPECT_EQ(rig.profile.numCoins, 0);  // a missing count is 0
        EXPECT_TRUE(rig.profile.fbuid.is_null());  // copied as it is: not given
        EXPECT_EQ(rig.profile.forename, "Your");   // a record without names keeps ours
    }
}

// Covers null, an empty array, a bare boolean, an array whose first element is not an object, and
// an error object. Each is refused before any field is touched, so a failed request can neither
// wipe local progress nor switch the profile to connected.
TEST(PlayerDetails, SetFromResponseWithoutAUserRecordChangesNothing) {
    for (const Json& answer : {Json(), Json::array(), Json(true), Json::array({"x"}),
                               Json{{"isError", true}, {"Error", "ksApiOperation error"}}}) {
        SCOPED_TRACE(answer.dump());
        ProfileRig rig;
        rig.profile.numCoins = 12;
        // Has to exist before the call, or the line logged by the refusal would not be captured.
        engine::LogCapture log;
        EXPECT_FALSE(rig.profile.setFromResponse(answer));
        EXPECT_FALSE(rig.profile.usingFacebook);
        EXPECT_EQ(rig.profile.numCoins, 12);
        // The profile was never saved in this rig, so a file here could have come just from the
        // refused sync.
        EXPECT_FALSE(rig.docs.has("1.bin"));
        // One line per refused answer: the failure is neither silent nor logged twice.
        EXPECT_EQ(log.lines().size(), 1u);
    }
}

// Two calls pass without a request and the third may ask. The rotation runs showAd, rateGame,
// likeUs, likeGame at positions 0 to 3, then starts over. It skips what is already granted, and
// both likes while not connected. Offline from 0 it asks showAd and rateGame, reaches 2, skips 2
// and 3, and wraps to showAd, which leaves the position at 1.
TEST(PlayerDetails, PesterSequences) {
    struct Case {
        const char* what;
        bool adsRemoved, hasRated, likesUs, likesGame, usingFacebook;
        int startAt;
        std::vector<std::optional<Pester>> answers;
        // The position after a request is the one following it, even if that one will be skipped
        // next time. With only likes left, likeUs at 2 leaves 3, and likeGame at 3 wraps to 0.
        // When nothing can be asked, the position stays where it was.
        int nextPesterIdAfter;
    };
    const std::optional<Pester> none;
    const Case cases[] = {
        {"nothing granted, not connected", false, false, false, false, false, 0,
         {none, none, Pester::showAd, none, none, Pester::rateGame, none, none, Pester::showAd,
          none, none, Pester::rateGame}, 2},
        {"nothing granted, connected", false, false, false, false, true, 0,
         {none, none, Pester::showAd, none, none, Pester::rateGame, none, none, Pester::likeUs,
          none, none, Pester::likeGame, none, none, Pester::showAd}, 1},
        {"rotation continues where it stopped", false, false, false, false, false, 1,
         {none, none, Pester::rateGame, none, none, Pester::showAd}, 1},
        {"ads removed and rated, not connected: the countdown still runs", true, true, false, false, false, 0,
         {none, none, none, none, none, none}, 0},
        {"only likes left, connected", true, true, false, false, true, 0,
         {none, none, Pester::likeUs, none, none, Pester::likeGame, none, none, Pester::likeUs}, 3},
        {"everything granted", true, true, true, true, true, 2, {none, none, none, none, none, none}, 2},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        ProfileRig rig;
        rig.profile.adsRemoved = c.adsRemoved;
        rig.profile.hasRated = c.hasRated;
        rig.profile.likesUs = c.likesUs;
        rig.profile.likesGame = c.likesGame;
        rig.profile.usingFacebook = c.usingFacebook;
        rig.profile.nextPesterID = c.startAt;
        std::vector<std::optional<Pester>> answers;
        // The table decides how many calls are made, so adding an expected answer to a row also
        // adds a call.
        for (std::size_t i = 0; i < c.answers.size(); ++i) answers.push_back(rig.profile.getPester());
        EXPECT_EQ(answers, c.answers);
        EXPECT_EQ(rig.profile.nextPesterID, c.nextPesterIdAfter);
        // Asking changes the rotation in memory only. Writing the file is left to the next
        // operation that saves.
        EXPECT_FALSE(rig.docs.has("1.bin"));
    }
}

TEST(PlayerDetails, EverythingGrantedHoldsTheCountdown) {
    ProfileRig rig;
    rig.profile.adsRemoved = true;
    rig.profile.hasRated = true;
    rig.profile.likesUs = true;
    rig.profile.likesGame = true;
    // Five is deliberately no multiple of three: if these calls counted, two would already be used
    // up and the very next call would ask at once, which the checks below would catch.
    for (int i = 0; i < 5; ++i) EXPECT_EQ(rig.profile.getPester(), std::nullopt);
    // The countdown did not move: two more calls pass before the first request.
    rig.profile.adsRemoved = false;
    EXPECT_EQ(rig.profile.getPester(), std::nullopt);
    EXPECT_EQ(rig.profile.getPester(), std::nullopt);
    // The rotation has not moved either, so the first request is the one at position 0.
    EXPECT_EQ(rig.profile.getPester(), Pester::showAd);
}

// The rotation position survives a restart because it is part of the saved profile, even though
// getPester() does not save it.
TEST(PlayerDetails, PesterRotationPositionIsSavedWithTheNextSave) {
    ProfileRig rig;
    // The third call asks for the ad at position 0 and moves the position to 1.
    for (int i = 0; i < 3; ++i) rig.profile.getPester();
    EXPECT_EQ(rig.profile.nextPesterID, 1);
    // An offline round with a score of 0 sets no new best, but finishing it still saves the whole
    // profile, and the position goes along.
    rig.profile.gameFinished(2, 0);
    EXPECT_EQ((*rig.saved())["nextPesterID"], 1);
    EXPECT_EQ(PlayerDetails::pesterName(Pester::likeGame), "likeGame");
}
