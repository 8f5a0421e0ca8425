// The reminder schedule made at launch: the week's three reminders by local week position and
// the ten-day one, in time zones east and west of UTC, with a fixed clock.

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "engine/app/headless.hpp"
#include "engine/core/clock.hpp"
#include "engine/core/log.hpp"
#include "engine/services/services.hpp"
#include "game/gameScripts/localNotifications.hpp"
#include "game/gameScripts/pushRegistration.hpp"

namespace {

using game::LocalNotifications;

// Restores the process's time zone however the test ends.
struct Zone {
    explicit Zone(const std::string& tz) { engine::setTimeZone(tz); }
    ~Zone() { engine::setTimeZone(""); }
};

// Reads the fields in the process's current time zone, so a Zone must be in place first. The
// caller states whether summer time applies: 10:00 on 8 July 2026 in Berlin, with summer set, is
// 08:00 UTC.
int64_t localMoment(int year, int month, int day, int hour, int minute, bool summer = false) {
    engine::CalendarTime t;
    t.year = year;
    t.month = month;
    t.day = day;
    t.hour = hour;
    t.minute = minute;
    t.isDst = summer;
    return engine::localCalendarToEpoch(t);
}

// The first three lists run in parallel: the same index in each belongs to the same reminder. The
// log does not, as it has no line for the ten-day reminder.
struct Schedule {
    std::vector<int64_t> delays;  // seconds from launch, in order of scheduling
    std::vector<std::string> alerts;
    std::vector<std::string> sounds;
    std::vector<std::string> log;
};

// Launches the module at `utcTime` (what getUtcTime answers) on a fresh platform whose
// schedule already holds an old reminder from an earlier launch.
Schedule launchAt(int64_t utcTime) {
    engine::Headless h;
    engine::Platform& p = h.platform();
    // Sets the platform's clock, in milliseconds, to the moment that getUtcTime gives in seconds,
    // so that fire times and launch time share one base.
    p.virtualClock()->setWallMillis(utcTime * 1000);
    engine::LocalNotifications& scheduler = p.services().localNotifications();
    // If the launch did not clear the schedule, this entry would show up as an extra delay and
    // alert in the result.
    scheduler.schedule(100, "left from the last launch", "");
    game::PushRegistration push(p.http(), {});
    const int64_t wallMs = p.clock().wallMillis();

    engine::LogCapture cap;
    // Constructing the module is what makes the schedule; no other call follows. The log capture
    // has to exist before it to catch the lines.
    LocalNotifications module({.scheduler = scheduler,
                               .events = p.events(),
                               .alerts = p.alerts(),
                               .push = push,
                               .getUtcTime = [utcTime] { return utcTime; },
                               .getString = [](const std::string& key) { return "text of " + key; }});
    Schedule s;
    for (const engine::ScheduledNotification& n : scheduler.pending()) {
        // The scheduler keeps absolute times in milliseconds; subtracting the launch time gives
        // back the delay in seconds.
        s.delays.push_back((n.fireAtMs - wallMs) / 1000);
        s.alerts.push_back(n.alert);
        s.sounds.push_back(n.sound);
    }
    s.log = cap.lines();
    return s;
}

TEST(Reminders, ScheduledByTheLocalWeekInZonesEastAndWestOfUtc) {
    struct Case {
        const char* zone;
        const char* when;
        int year, month, day, hour, minute;
        bool summer;
        std::vector<int64_t> delays;
    };
    // Wednesday 10:00 is 295200 seconds into the week, and the targets are Sunday 12:00 (43200),
    // Monday 13:00 (133200) and Thursday 18:00 (410400). Thursday is 410400 - 295200 = 115200
    // away. Sunday has passed, so a week of 604800 is added: 43200 - 295200 + 604800 = 352800. The
    // ten-day reminder is 864000 from any launch.
    const std::vector<int64_t> wednesday10 = {352800, 442800, 115200, 864000};
    // The same local time must give the same delays in every zone. A launch exactly at a target
    // gives 0, not a full week, while half an hour past the Sunday target gives 604800 - 1800 =
    // 603000.
    const std::vector<Case> cases = {
        {"UTC", "Wednesday 10:00", 2026, 1, 7, 10, 0, false, wednesday10},
        {"Europe/Berlin", "Wednesday 10:00", 2026, 1, 7, 10, 0, false, wednesday10},
        {"Europe/Berlin", "Wednesday 10:00, summer time", 2026, 7, 8, 10, 0, true, wednesday10},
        {"Asia/Tokyo", "Wednesday 10:00", 2026, 1, 7, 10, 0, false, wednesday10},
        {"America/New_York", "Wednesday 10:00", 2026, 1, 7, 10, 0, false, wednesday10},
        {"America/Los_Angeles", "Wednesday 10:00", 2026, 1, 7, 10, 0, false, wednesday10},
        {"Europe/Berlin", "Sunday 12:30", 2026, 1, 11, 12, 30, false, {603000, 88200, 365400, 864000}},
        {"America/New_York", "Sunday 12:30", 2026, 1, 11, 12, 30, false, {603000, 88200, 365400, 864000}},
        {"Europe/Berlin", "Sunday 12:00, at the first target", 2026, 1, 11, 12, 0, false, {0, 90000, 367200, 864000}},
        {"America/New_York", "Monday 13:00, at the second target", 2026, 1, 12, 13, 0, false,
         {514800, 0, 277200, 864000}},
        {"Asia/Tokyo", "Thursday 18:00, at the third target", 2026, 1, 8, 18, 0, false, {237600, 327600, 0, 864000}},
        {"America/Los_Angeles", "Saturday 23:59", 2026, 1, 10, 23, 59, false, {43260, 133260, 410460, 864000}},
        {"Europe/Berlin", "Sunday 00:00", 2026, 1, 11, 0, 0, false, {43200, 133200, 410400, 864000}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(std::string(c.zone) + ", " + c.when);
        // Must come before localMoment, which converts in this zone, and stay until launchAt has
        // worked out the week position in it.
        Zone zone(c.zone);
        const int64_t at = localMoment(c.year, c.month, c.day, c.hour, c.minute, c.summer);
        const Schedule s = launchAt(at);
        EXPECT_EQ(s.delays, c.delays);
    }
}

TEST(Reminders, WeekPositionCountsFromSundayMidnightLocalTime) {
    Zone zone("America/New_York");
    // Wednesday 10:00 in New York is 15:00 UTC: the position is the local one.
    const int64_t at = localMoment(2026, 1, 7, 10, 0);
    // Three days and ten hours: 3 * 86400 + 36000. Counted in UTC, the same moment would give
    // 313200.
    EXPECT_EQ(LocalNotifications::weekPosition(at), 295200);
    EXPECT_EQ(LocalNotifications::weekPosition(localMoment(2026, 1, 11, 0, 0)), 0);
    // localMoment is given no seconds, so 59 are added to reach the last second of the week,
    // 604800 - 1. The position starts again at 0 one second later.
    EXPECT_EQ(LocalNotifications::weekPosition(localMoment(2026, 1, 10, 23, 59) + 59), 604799);
}

TEST(Reminders, TheOldScheduleIsReplacedWithTextsSoundAndLogLines) {
    Zone zone("UTC");
    const Schedule s = launchAt(localMoment(2026, 1, 7, 10, 0));
    // The prefix shows that each text went through getString, and exactly four entries show that
    // the old reminder is gone.
    EXPECT_EQ(s.alerts, (std::vector<std::string>{"text of EndweekNotification", "text of MondayNotification",
                                                  "text of MidweekNotification", "text of 10DayReminder"}));
    for (const std::string& sound : s.sounds) EXPECT_EQ(sound, "assets/sounds/notificationSfx.wav");
    EXPECT_EQ(s.log, (std::vector<std::string>{"Setting notification 1 for 352800 seconds time",
                                               "Setting notification 2 for 442800 seconds time",
                                               "Setting notification 3 for 115200 seconds time"}));
}

TEST(Reminders, TheNotificationSoundIsInTheAssets) {
    engine::Headless h;
    // The constant is a path relative to the resource directory, so a moved or renamed sound file
    // fails here.
    EXPECT_TRUE(h.platform().files().exists(h.platform().files().resourceDir() / LocalNotifications::kSound));
}

}  // namespace
