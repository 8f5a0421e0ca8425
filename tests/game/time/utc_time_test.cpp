// The game's clock: weeks and their boundaries, the time-zone offset, and learning the
// server's clock at start-up (over loopback, on the virtual clock).

#include <gtest/gtest.h>

#include <cstdint>
#include <string>
#include <vector>

#include "engine/core/clock.hpp"
#include "engine/core/log.hpp"
#include "game/scripts/utcTime.hpp"
#include "tests/fixtures/backend_rig.hpp"

namespace {

using fixtures::BackendAnswer;
using fixtures::BackendRig;
using fixtures::BackendRigOptions;
using game::UtcTime;

constexpr int64_t kEpoch = UtcTime::kWeekEpoch;
constexpr int64_t kWeek = UtcTime::kWeekLength;
// The virtual clock's default: Wednesday 2026-01-07 12:00:00 UTC; the week after it starts
// on Monday 2026-01-12.
constexpr int64_t kDefaultNow = engine::VirtualClock::kDefaultWallMillis / 1000;
constexpr int64_t kMondayAfterDefault = 1768176000;

struct TimeRig {
    explicit TimeRig(BackendRigOptions options = {})
        : backend(options), time(backend.clock, backend.timers, backend.network, backend.api) {}
    BackendRig backend;
    UtcTime time;
};

TEST(UtcTimeWeeks, WeekNumbers) {
    struct Case {
        int64_t time;
        int64_t week;
    };
    const std::vector<Case> cases = {
        {kEpoch, 0},
        {kEpoch - 1, -1},
        {kEpoch + kWeek - 1, 0},
        {kEpoch + kWeek, 1},
        {0, -2240},  // a profile that never set a score
        {kEpoch - kWeek, -1},
        {kEpoch - kWeek - 1, -2},
        {kMondayAfterDefault, 684},
        // Whatever a stored profile holds has a week.
        {INT64_MIN, -15250284454712},
        {INT64_MAX, 15250284450231},
    };
    for (const Case& c : cases) {
        EXPECT_EQ(UtcTime::getWeekNumFromUtcTime(c.time), c.week) << c.time;
    }
}

TEST(UtcTimeWeeks, NextMondayBoundaries) {
    TimeRig rig;
    struct Case {
        int64_t time;
        int64_t boundary;
    };
    const std::vector<Case> cases = {
        {kEpoch, kEpoch},
        {kEpoch + 1, kEpoch + kWeek},
        {kEpoch + kWeek, kEpoch + kWeek},
        {kEpoch + kWeek - 1, kEpoch + kWeek},
        {1, kEpoch},
        {kEpoch - 1, kEpoch},
        {-5 * kWeek, kEpoch},
        {kDefaultNow, kMondayAfterDefault},
        {0, kMondayAfterDefault},  // 0 stands for now
    };
    for (const Case& c : cases) {
        EXPECT_EQ(rig.time.getNextMondayFromUtcTime(c.time), c.boundary) << c.time;
    }
    EXPECT_EQ(rig.time.getNextMonday(), kMondayAfterDefault);
    EXPECT_EQ(rig.time.getCurrentWeekNum(), 683);

    // Exactly on Monday 00:00 the week that just began is "next": it ends a week later only
    // once the clock has moved past the boundary.
    rig.backend.clock.setWallMillis(kMondayAfterDefault * 1000);
    EXPECT_EQ(rig.time.getNextMonday(), kMondayAfterDefault);
    EXPECT_EQ(rig.time.getCurrentWeekNum(), 684);
    rig.backend.clock.setWallMillis(kMondayAfterDefault * 1000 + 1000);
    EXPECT_EQ(rig.time.getNextMonday(), kMondayAfterDefault + kWeek);
}

TEST(UtcTimeWeeks, TheEndOfAWeekIsTheFirstBoundaryAfterIt) {
    // The one rule for when a weekly best's week is over: a time on a boundary is the first
    // second of the week that starts there, so results opened at Monday 00:00:00 are not due
    // again until the next Monday.
    struct Case {
        int64_t time;
        int64_t end;
    };
    const std::vector<Case> cases = {
        {kEpoch, kEpoch + kWeek},
        {kEpoch + 1, kEpoch + kWeek},
        {kEpoch + kWeek - 1, kEpoch + kWeek},
        {kEpoch + kWeek, kEpoch + 2 * kWeek},
        {kMondayAfterDefault, kMondayAfterDefault + kWeek},
        {kMondayAfterDefault - 1, kMondayAfterDefault},
        {kEpoch - 1, kEpoch},
        {INT64_MIN, kEpoch},
        {INT64_MAX, INT64_MAX},  // never ends rather than overflow
    };
    for (const Case& c : cases) {
        EXPECT_EQ(UtcTime::weekEndOf(c.time), c.end) << c.time;
        // It is over exactly when the week number has moved on.
        if (c.time >= kEpoch && c.end != INT64_MAX) {
            EXPECT_EQ(UtcTime::getWeekNumFromUtcTime(c.end), UtcTime::getWeekNumFromUtcTime(c.time) + 1);
            EXPECT_EQ(UtcTime::getWeekNumFromUtcTime(c.end - 1), UtcTime::getWeekNumFromUtcTime(c.time));
        }
    }
}

TEST(UtcTimeZone, StandardOffsetWithoutSummerTime) {
    struct Case {
        std::string zone;
        int64_t when;
        int64_t offset;
    };
    const int64_t july = 1752573600;    // 2025-07-15 10:00 UTC
    const int64_t january = 1736935200;  // 2025-01-15 10:00 UTC
    const std::vector<Case> cases = {
        {"Europe/Berlin", july, 3600},  {"Europe/Berlin", january, 3600},
        {"America/New_York", july, -18000}, {"Asia/Kolkata", july, 19800},
        {"UTC", july, 0},
    };
    TimeRig rig;
    for (const Case& c : cases) {
        engine::setTimeZone(c.zone);
        rig.backend.clock.setWallMillis(c.when * 1000);
        EXPECT_EQ(rig.time.getTimezoneOffset(), c.offset) << c.zone << " at " << c.when;
    }
    engine::setTimeZone("");
}

TEST(UtcTimeSync, OffsetFromHalfTheRoundTrip) {
    TimeRig rig;
    const int64_t device = kDefaultNow;
    const int64_t server = device + 3600;
    rig.backend.stub.on("getServerTime", BackendAnswer::payload(server));
    engine::LogCapture log;
    int done = 0;
    rig.time.syncTimeToServer([&] { ++done; });
    // The answer is read 400 ms after the request left: it is taken to be 200 ms old.
    rig.backend.clock.advance(400);
    ASSERT_TRUE(rig.backend.pumpUntil([&] { return done == 1; }));

    EXPECT_DOUBLE_EQ(rig.time.clockOffset(), static_cast<double>(server - device) - 0.2);
    // Device clock now reads device + 0.4 s; plus the offset: server + 0.2 s.
    EXPECT_EQ(rig.time.getUtcTime(), server);
    EXPECT_EQ(rig.time.getLocalTime(), device);
    rig.backend.clock.advance(800);
    EXPECT_EQ(rig.time.getUtcTime(), server + 1);
    EXPECT_EQ(log.count("Failed to get a time from the server"), 0);
    EXPECT_EQ(rig.backend.stub.requestsFor("getServerTime").size(), 1u);
}

TEST(UtcTimeSync, AnswerWithoutATimeLeavesTheDeviceClock) {
    const std::vector<std::pair<std::string, BackendAnswer>> cases = {
        {"text payload", BackendAnswer::payload("1767787200")},
        {"no payload", BackendAnswer::withoutPayload()},
        {"not json", BackendAnswer::raw("busy")},
        {"backend failure", BackendAnswer::failure(2, "Error")},
        // Numbers no clock reads: the game's clock would leave what it can count.
        {"past any calendar", BackendAnswer::payload(1e300)},
        {"far before 1970", BackendAnswer::payload(-1e300)},
        {"past the year 9999", BackendAnswer::payload(253402300800)},
        {"before 1970", BackendAnswer::payload(-1)},
    };
    for (const auto& [name, answer] : cases) {
        SCOPED_TRACE(name);
        TimeRig rig;
        rig.backend.stub.on("getServerTime", answer);
        engine::LogCapture log;
        int done = 0;
        rig.time.syncTimeToServer([&] { ++done; });
        ASSERT_TRUE(rig.backend.pumpUntil([&] { return done == 1; }));
        EXPECT_EQ(log.count("Failed to get a time from the server"), 1);
        EXPECT_EQ(rig.time.clockOffset(), 0.0);
        EXPECT_EQ(rig.time.getUtcTime(), rig.time.getLocalTime());
    }
}

TEST(UtcTimeSync, WithoutNetworkGoesOnAfterHalfASecond) {
    TimeRig rig({.networkUp = false});
    engine::LogCapture log;
    int done = 0;
    rig.time.syncTimeToServer([&] { ++done; });
    // The half second counts from the network check's answer, which comes later.
    EXPECT_EQ(log.count("connection"), 0);
    ASSERT_TRUE(rig.backend.pumpUntil([&] { return log.count("No connection") == 1; }));
    rig.backend.advance(499);
    EXPECT_EQ(done, 0);
    rig.backend.advance(1);
    EXPECT_EQ(done, 1);
    rig.backend.advance(2000);
    EXPECT_EQ(done, 1);
    EXPECT_EQ(log.count("No connection"), 1);
    EXPECT_EQ(rig.backend.stub.requestCount(), 0u);
    EXPECT_EQ(rig.time.getUtcTime(), rig.time.getLocalTime());
}

TEST(UtcTimeSync, EditionWithoutBackendGoesOnAfterTheLocalAnswer) {
    TimeRig rig({.removeKumulos = true});
    engine::LogCapture log;
    int done = 0;
    rig.time.syncTimeToServer([&] { ++done; });
    ASSERT_TRUE(rig.backend.pumpUntil([&] { return log.count("Have connection") == 1; }));
    rig.backend.advance(99);
    EXPECT_EQ(done, 0);
    rig.backend.advance(1);
    EXPECT_EQ(done, 1);
    EXPECT_EQ(log.count("Failed to get a time from the server"), 1);
    EXPECT_EQ(rig.backend.stub.requestCount(), 0u);
    EXPECT_EQ(rig.time.clockOffset(), 0.0);
}

TEST(UtcTimeSync, ClockGoneBeforeTheAnswerCallsNobody) {
    BackendRig backend;
    backend.stub.on("getServerTime", BackendAnswer::payload(5).stalled());
    BackendRig offline({.networkUp = false});
    int done = 0;
    {
        UtcTime time(backend.clock, backend.timers, backend.network, backend.api);
        time.syncTimeToServer([&] { ++done; });
        ASSERT_TRUE(backend.pumpUntil([&] { return backend.stub.stalledCount() == 1; }));
        UtcTime waiting(offline.clock, offline.timers, offline.network, offline.api);
        waiting.syncTimeToServer([&] { ++done; });
    }
    offline.advance(1000);
    backend.stub.releaseStalled();
    ASSERT_TRUE(backend.pumpIdle());
    EXPECT_EQ(done, 0);
}

}  // namespace
