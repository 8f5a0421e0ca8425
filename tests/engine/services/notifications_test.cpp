// Local notifications kept in the schedule file across launches, delivered while the app runs;
// push events raised as the device profile asks.

#include <gtest/gtest.h>

#include <filesystem>
#include <string>
#include <vector>

#include "engine/app/headless.hpp"
#include "engine/audio/recording_audio.hpp"
#include "engine/core/log.hpp"
#include "engine/services/services.hpp"
#include "tests/fixtures/temp_dir.hpp"

namespace {

using engine::Headless;
using engine::Json;
namespace fs = std::filesystem;

// A documents folder that outlives one headless run, so a second run is a second launch.
struct DataDir {
    // Must be declared before path, which is initialised from it; members are built in declaration
    // order.
    fixtures::TempDir root{"quillow-notifications"};
    fs::path path = root.path();
};

// Builds and starts a platform on the given folder. The run lasts as long as the returned pointer,
// so a test ends it by leaving the block or calling reset() before it launches again on the same
// folder.
std::unique_ptr<Headless> launch(const DataDir& dir, Json services = Json::object()) {
    engine::DeviceProfile d = engine::defaultDeviceProfile();
    d.services = std::move(services);
    auto h = std::make_unique<Headless>(engine::HeadlessOptions{.device = d, .dataDir = dir.path});
    h->start(nullptr);
    return h;
}

engine::LocalNotifications& notes(Headless& h) { return h.platform().services().localNotifications(); }

TEST(LocalNotifications, TheScheduleOutlivesTheProcessAndCancelAllWorksAcrossLaunches) {
    DataDir dir;
    // Kept outside the blocks so the second launch can be compared with the moment of scheduling
    // in the first.
    int64_t scheduledAt = 0;
    {
        auto h = launch(dir);
        scheduledAt = h->platform().clock().wallMillis();
        notes(*h).schedule(3600, "An hour", "assets/sounds/notificationSfx.wav");
        notes(*h).schedule(7200, "Two hours", "");
        ASSERT_EQ(notes(*h).pending().size(), 2u);
    }
    uint64_t thirdId = 0;
    {
        auto h = launch(dir);
        ASSERT_EQ(notes(*h).pending().size(), 2u);
        EXPECT_EQ(notes(*h).pending()[0].alert, "An hour");
        EXPECT_EQ(notes(*h).pending()[1].sound, "");
        // What is stored is an absolute wall time in milliseconds, not a remaining delay: 3600 s
        // is 3,600,000 ms after scheduling, and a new launch does not restart the wait.
        EXPECT_EQ(notes(*h).pending()[0].fireAtMs, scheduledAt + 3600 * 1000);
        thirdId = notes(*h).schedule(60, "Later", "");
        EXPECT_GT(thirdId, notes(*h).pending()[1].id) << "ids are never reused";
        // Has to clear the two read from the file as well as the one just added. The third launch
        // then shows that the file was emptied too, not just the list in memory.
        notes(*h).cancelAll();
    }
    {
        auto h = launch(dir);
        EXPECT_TRUE(notes(*h).pending().empty());
    }
}

TEST(LocalNotifications, OneFallingDueWhileRunningIsAnAlertWithItsSoundAndAnEvent) {
    DataDir dir;
    auto h = launch(dir);
    std::vector<engine::Event> seen;
    auto sub = h->platform().events().on("notification", [&](const engine::Event& e) { seen.push_back(e); });
    // Scheduled in the reverse of the order they fall due, so delivery must follow the due time:
    // "At once" first, this one second.
    notes(*h).schedule(5, "Your week ends soon", "assets/sounds/notificationSfx.wav");
    notes(*h).schedule(0, "At once", "");
    h->advance(900);
    EXPECT_TRUE(notes(*h).delivered().empty()) << "checked once a second";
    // Time is now 1100 ms, past the first one-second check. The notification was due at 0 but had
    // to wait for it.
    h->advance(200);
    ASSERT_EQ(notes(*h).delivered().size(), 1u);
    EXPECT_EQ(notes(*h).delivered()[0].alert, "At once");
    // 4100 ms have gone and the other is due at 5000, so the count stays at 1. The next advance
    // reaches 5200 ms and delivers it.
    h->advance(3000);
    EXPECT_EQ(notes(*h).delivered().size(), 1u);
    h->advance(1100);
    ASSERT_EQ(notes(*h).delivered().size(), 2u);
    EXPECT_TRUE(notes(*h).pending().empty());

    const auto& alerts = h->platform().alerts().history();
    ASSERT_EQ(alerts.size(), 2u);
    EXPECT_EQ(alerts[1].title, "Quillow Bingo");
    EXPECT_EQ(alerts[1].message, "Your week ends soon");
    EXPECT_EQ(alerts[1].buttons, (std::vector<std::string>{"OK"}));
    ASSERT_EQ(seen.size(), 2u);
    EXPECT_EQ(seen[1].type, "local");
    EXPECT_EQ(seen[1].data["alert"], "Your week ends soon");

    // The cast to a reference throws if the platform's audio is of another type, so the test
    // cannot go on with a bad object.
    auto& audio = dynamic_cast<engine::RecordingAudio&>(h->platform().audio());
    ASSERT_EQ(audio.played().size(), 1u);
    EXPECT_TRUE(audio.played()[0].eventSound);
    EXPECT_EQ(audio.played()[0].path.filename(), "notificationSfx.wav");

    // Delivered ones are off the schedule for the next launch too.
    h.reset();
    auto again = launch(dir);
    EXPECT_TRUE(notes(*again).pending().empty());
}

TEST(LocalNotifications, OnesDueWhileClosedAreDroppedAndADamagedFileIsAnEmptySchedule) {
    DataDir dir;
    {
        auto h = launch(dir);
        // Due in one hour and in ten days. The clock is later set two hours on, which falls
        // between the two.
        notes(*h).schedule(3600, "Past", "");
        notes(*h).schedule(864000, "Future", "");
    }
    {
        engine::DeviceProfile d = engine::defaultDeviceProfile();
        // Made directly instead of through launch(), because the clock has to be moved before the
        // schedule is read for the check.
        Headless h({.device = d, .dataDir = dir.path});
        h.platform().virtualClock()->setWallMillis(engine::VirtualClock::kDefaultWallMillis + 7200 * 1000);
        // The schedule was read when the platform was made: make a second reader at the later time.
        engine::LogCapture cap;
        engine::Platform& p = h.platform();
        // Its constructor reads the file against the moved clock. "Past" was due at +3600 s and it
        // is now +7200 s, so that one is dropped with a log line; "Future" at +864000 s stays
        // pending.
        engine::LocalNotifications later(p.files(), p.clock(), p.timers(), p.alerts(), p.audio(), p.events(), "t");
        ASSERT_EQ(later.pending().size(), 1u);
        EXPECT_EQ(later.pending()[0].alert, "Future");
        EXPECT_TRUE(cap.contains("fell due while the game was closed: Past"));
        EXPECT_TRUE(later.delivered().empty()) << "not shown again";
    }
    // Three depths of damage: text that is not JSON, a list of the wrong type, and a list whose
    // entry is unusable.
    for (const char* damaged : {"not json", "{\"notifications\": 3}", "{\"notifications\": [{\"id\": \"x\"}]}"}) {
        SCOPED_TRACE(damaged);
        // Written anew in each round, since the round before left a good schedule with "Fresh" in
        // this file.
        ASSERT_TRUE(engine::Files(engine::Directories{.documents = dir.path / "documents"})
                        .write(dir.path / "documents" / engine::LocalNotifications::kScheduleFile, damaged));
        engine::LogCapture cap;
        auto h = launch(dir);
        EXPECT_TRUE(notes(*h).pending().empty());
        EXPECT_FALSE(cap.lines().empty());
        // A damaged file must not block later use: scheduling works at once on the empty list.
        notes(*h).schedule(10, "Fresh", "");
        EXPECT_EQ(notes(*h).pending().size(), 1u);
    }
}

// A schedule file is read only up to its limit: one at the limit loads, one byte more is not
// read at all and the schedule starts empty.
TEST(LocalNotifications, AScheduleFilePastItsLimitIsNotRead) {
    DataDir dir;
    const fs::path file = dir.path / "documents" / engine::LocalNotifications::kScheduleFile;
    // Due one hour after the virtual clock's default start, so at launch it counts as pending and
    // is not dropped as overdue.
    const std::string schedule = R"({"nextId":8,"notifications":[{"id":7,"fireAtMs":)" +
                                 std::to_string(engine::VirtualClock::kDefaultWallMillis + 3600000) +
                                 R"(,"alert":"Padded","sound":""}]})";
    // 0 gives a file exactly at the limit and 1 a file one byte over it.
    for (size_t extra : {size_t{0}, size_t{1}}) {
        SCOPED_TRACE(extra);
        fs::create_directories(file.parent_path());
        // Trailing spaces are valid JSON whitespace, so both files mean the same and differ in
        // length alone: limit - schedule + extra spaces bring the total to limit + extra.
        std::string padded = schedule + std::string(engine::LocalNotifications::kMaxScheduleBytes - schedule.size() + extra, ' ');
        ASSERT_TRUE(engine::Files(engine::Directories{.documents = file.parent_path()}).write(file, padded));
        engine::LogCapture cap;
        auto h = launch(dir);
        EXPECT_EQ(notes(*h).pending().size(), extra ? 0u : 1u);
        // With one extra byte the size logged is 1048576 + 1 = 1048577. At the limit the line must
        // be absent.
        EXPECT_EQ(cap.count("(1048577 bytes, more than 1048576); starting with none pending"), extra ? 1 : 0) << cap.text();
    }
}

TEST(PushNotifications, TheProfileRaisesTheRegistrationAndMessagesAfterStart) {
    DataDir dir;
    // The additional pair of braces around the message makes "messages" an array with one object
    // in it.
    Json services{{"push",
                   {{"token", "a1b2c3"},
                    {"registrationDelayMs", 1500},
                    {"messages", {{{"delayMs", 3000}, {"data", {{"week", "over"}}}}}}}}};
    engine::DeviceProfile d = engine::defaultDeviceProfile();
    d.services = services;
    // launch() is not used because it starts the app straight away, and the wait before start is
    // part of the test.
    Headless h({.device = d, .dataDir = dir.path});
    std::vector<engine::Event> seen;
    auto sub = h.platform().events().on("notification", [&](const engine::Event& e) { seen.push_back(e); });
    // Longer than the 1500 ms registration delay, so a delay counted from the platform's creation
    // would already have fired.
    h.advance(2000);
    EXPECT_TRUE(seen.empty()) << "nothing before the app's start event";
    h.start(nullptr);
    // Counted from start: nothing at 1400 ms, the registration by 1600 ms, and the message due at
    // 3000 ms by 3100 ms.
    h.advance(1400);
    EXPECT_TRUE(seen.empty());
    h.advance(200);
    ASSERT_EQ(seen.size(), 1u);
    EXPECT_EQ(seen[0].type, "remoteRegistration");
    EXPECT_EQ(seen[0].data, (Json{{"token", "a1b2c3"}}));
    h.advance(1500);
    ASSERT_EQ(seen.size(), 2u);
    EXPECT_EQ(seen[1].type, "remote");
    EXPECT_EQ(seen[1].data, (Json{{"week", "over"}}));
}

TEST(PushNotifications, WithoutATokenNothingIsRaisedAndTyposAreLogged) {
    engine::LogCapture cap;
    engine::Timers timers;
    engine::Events events;
    int seen = 0;
    auto sub = events.on("notification", [&](const engine::Event&) { ++seen; });
    // Built on its own timers and events, without a platform. The misspelt key means there is no
    // token, and the negative delay is reported as unusable.
    engine::PushNotifications push(Json{{"push", {{"tokn", "x"}, {"registrationDelayMs", -5}}}}, timers, events);
    push.launched();
    // 100 seconds pass in one step after launched(), and still no event may come.
    timers.update(100000);
    EXPECT_EQ(seen, 0);
    EXPECT_TRUE(cap.contains("services.push.tokn"));
    EXPECT_TRUE(cap.contains("services.push.registrationDelayMs"));
}

}  // namespace
