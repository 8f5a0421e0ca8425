/*
 * Drives a Platform through the Headless runner and checks keys, touches, timers, sound, alerts,
 * drawing and the tidying done at start. The usual course is to call `start`, feed input or
 * advance the virtual clock, then compare what listeners recorded with the expected order.
 * Suspending is the state that matters most here: it stops app time, input and drawing together,
 * and `resume` continues from the same point. Some tests call the platform directly to control
 * single key phases or frames.
 */
#include "engine/app/platform.hpp"

#include <gtest/gtest.h>
#include <unistd.h>

#include <filesystem>
#include <fstream>

#include "engine/app/headless.hpp"
#include "engine/app/window.hpp"
#include "engine/core/log.hpp"
#include "engine/audio/recording_audio.hpp"
#include "engine/core/tween.hpp"
#include "engine/display/rect.hpp"
#include "tests/engine/audio/wav_writer.hpp"
#include "engine/system/files.hpp"
#include "tests/fixtures/temp_dir.hpp"

using namespace engine;

TEST(Platform, BackKeyIsReportedOnPressAndReleaseAndActsOnReleaseOnly) {
    Headless h;
    std::vector<std::string> seen;
    int backs = 0;
    auto sub = h.platform().keys().onKey([&](const KeyEvent& e) {
        seen.push_back(e.keyName + (e.phase == KeyEvent::Phase::down ? ":down" : ":up"));
        if (e.keyName == "back" && e.phase == KeyEvent::Phase::up) ++backs;
        // Returning true claims the key; that is why the release of "back" does not end the app
        // here.
        return e.keyName == "back";
    });
    h.start(nullptr);
    h.platform().key("back", KeyEvent::Phase::down);
    EXPECT_EQ(backs, 0);
    h.platform().key("back", KeyEvent::Phase::up);
    EXPECT_EQ(backs, 1);
    // The runner's `key` sends both the press and the release, as the list below shows.
    h.key("a");
    EXPECT_EQ(seen, (std::vector<std::string>{"back:down", "back:up", "a:down", "a:up"}));
    EXPECT_FALSE(h.platform().exitRequested());
}

TEST(Platform, AnUnhandledBackReleaseLeavesTheAppLikeAPhone) {
    Headless h;
    std::vector<std::string> types;
    auto sub = h.platform().events().on("system", [&](const Event& e) { types.push_back(e.type); });
    h.start(nullptr);
    LogCapture cap;
    // No key listener is registered in this test, so nothing claims the key and its release
    // requests the exit.
    h.platform().key("back", KeyEvent::Phase::down);
    EXPECT_FALSE(h.platform().exitRequested());
    h.platform().key("back", KeyEvent::Phase::up);
    EXPECT_TRUE(h.platform().exitRequested());
    h.platform().exit();
    h.platform().exit();  // once only
    EXPECT_EQ(types, (std::vector<std::string>{"applicationStart", "applicationExit"}));
}

TEST(Platform, SuspendCancelsTheTouchAndFreezesTheAppUntilResume) {
    Headless h;
    std::vector<std::string> got;
    auto sub = h.platform().events().on("system", [&](const Event& e) { got.push_back(e.type); });
    h.start(nullptr);
    auto* r = h.platform().stage().root().add<Rect>(100, 100);
    r->x = r->y = 100;
    r->onTouch([&](const TouchEvent& e) {
        got.push_back(std::string(touchPhaseName(e.phase)));
        return true;
    });
    int fired = 0;
    h.platform().timers().after(100, [&] { ++fired; });
    auto* moving = h.platform().stage().root().add<Rect>(10, 10);
    tween::to(moving, {.x = 1000}, {.time = 1000});
    h.down(100, 100);
    h.suspend();
    // Taken after the suspend, so any frame run while suspending is not mistaken for time passing
    // in the background.
    const int64_t frozenAt = h.now();
    const double frozenX = moving->x;
    const int64_t wall = h.platform().clock().wallMillis();
    // Only the wall clock moves during these 95 s; `now()`, which timers and tweens follow, stands
    // still.
    h.advance(95000);
    h.up(100, 100);  // the touch was cancelled: the release goes nowhere
    EXPECT_EQ(fired, 0);  // nothing runs in the background
    EXPECT_EQ(moving->x, frozenX);
    EXPECT_EQ(h.now(), frozenAt);
    EXPECT_GE(h.platform().clock().wallMillis() - wall, 95000);

    // Back from the background the app goes on where it stopped: the timer made 100 ms
    // before a 95 s absence still has its 100 ms to wait, and the tween its way to go.
    h.resume();
    EXPECT_EQ(fired, 0);
    // The tween covers 1000 units in 1000 ms, so a position near 1000 would mean the absence had
    // been counted. The limit of 200 leaves room for the few frames run around the suspend and
    // resume.
    EXPECT_LT(moving->x, 200);
    h.advance(100);
    EXPECT_EQ(fired, 1);
    // The order matters: the touch is cancelled before the app hears of the suspend, and no
    // "ended" follows from the late release.
    EXPECT_EQ(got, (std::vector<std::string>{"applicationStart", "began", "cancelled", "applicationSuspend",
                                             "applicationResume"}));
}

TEST(Platform, ASoundPlayingWhenTheAppLeavesEndsAsLateAfterItsReturn) {
    Headless h;
    h.start(nullptr);
    const auto file = h.platform().files().temporaryDir() / "half-second.wav";
    audio_test::writeFile(file, audio_test::wavBytes(500));
    Audio& audio = h.platform().audio();
    const SoundHandle sound = audio.load(file);
    ASSERT_TRUE(sound);
    bool ended = false;
    audio.play(sound, {.onComplete = [&](int, bool completed) { ended = completed; }});
    // Of the 500 ms sound, 200 are played before the suspend, leaving 300. After the return 250 ms
    // are too few (450 in all), and another 100 bring it past its end (550).
    h.advance(200);
    h.suspend();
    h.advance(95000);
    h.resume();
    EXPECT_FALSE(ended);
    h.advance(250);
    EXPECT_FALSE(ended);
    h.advance(100);
    EXPECT_TRUE(ended);
}

namespace {
// Counts how often the stage draws it.
class DrawCounter : public DisplayObject {
public:
    double width() const override { return 10; }
    double height() const override { return 10; }
    void draw(Renderer&, const Affine&, double) override { ++draws; }
    int draws = 0;
};
}  // namespace

TEST(Platform, NothingIsDrawnWhileSuspended) {
    Headless h;
    h.start(nullptr);
    auto* counter = h.platform().stage().root().add<DrawCounter>();
    // Frames are requested directly, one at a time, so that each call can account for at most one
    // draw.
    h.platform().frame(true);
    ASSERT_EQ(counter->draws, 1);
    h.platform().suspend();
    h.platform().frame(true);
    EXPECT_EQ(counter->draws, 1);
    h.platform().resume();
    h.platform().frame(true);
    EXPECT_EQ(counter->draws, 2);
}

TEST(Platform, AlertsAreModalTakeTheBackKeyAndReportTheButton) {
    Headless h;
    h.start(nullptr);
    int beneath = 0;
    auto* r = h.platform().stage().root().add<Rect>(320, 480);
    r->x = 160;
    r->y = 240;
    // The comma expression counts the touch if it has just begun and then returns true to claim
    // it.
    r->onTouch([&](const TouchEvent& e) { return beneath += e.phase == TouchPhase::began, true; });
    std::vector<int> results;
    // The callback gets the button's number counted from 1, so "Cancel" reports 2. The second
    // alert adds 10 to tell its result apart; closed with the back key it reports 0, hence the 10
    // below.
    h.platform().alerts().show({.title = "Network", .message = "No connection", .buttons = {"Retry", "Cancel"},
                                .onComplete = [&](int i) { results.push_back(i); }});
    h.platform().alerts().show({.title = "Second", .onComplete = [&](int i) { results.push_back(10 + i); }});
    // The rectangle beneath covers the whole content area, this point included, so a count of 0
    // shows that the alert kept the touch. The same tap at the end gets through once both alerts
    // are gone.
    h.tap(5, 5);  // beside the panel: swallowed
    EXPECT_EQ(beneath, 0);
    ASSERT_TRUE(h.findText("Network"));
    ASSERT_TRUE(h.tapText("Cancel"));
    EXPECT_EQ(results, std::vector<int>{2});
    ASSERT_TRUE(h.findText("Second"));  // the queued one comes up next
    h.back();
    EXPECT_EQ(results, (std::vector<int>{2, 10}));
    EXPECT_FALSE(h.platform().alerts().showing());
    EXPECT_FALSE(h.platform().exitRequested());  // the back key went to the alert
    h.tap(5, 5);
    EXPECT_EQ(beneath, 1);
}

TEST(Platform, HeadlessFramesFollowTheVirtualClockAndMetricsFollowTheDevice) {
    DeviceProfile d = defaultDeviceProfile();
    d.screen = {640, 1136};
    Headless h({.device = d});
    h.start(nullptr);
    // `start` has already run one frame of 16 ms.
    EXPECT_EQ(h.now(), 16);
    h.advance(1000);
    // Time advances in whole frames, so it may overshoot the requested 1000 ms, but by less than
    // one frame.
    EXPECT_GE(h.now(), 1016);
    EXPECT_LT(h.now(), 1016 + 17);
    EXPECT_NEAR(h.platform().metrics().topY, -44, 1e-9);
    auto shot = h.capture();
    EXPECT_EQ(shot->width(), 640);
    EXPECT_EQ(shot->height(), 1136);
}

TEST(Platform, AFrameThatWouldShowTheSamePixelsIsNotDrawnAgain) {
    Headless h;
    h.start(nullptr);
    auto* box = h.platform().stage().root().add<Rect>(40, 40);
    box->setFillColor(Color{200, 30, 30, 255});
    box->x = 20;
    box->y = 100;
    // The output pixel under a content point.
    auto pixelAt = [&](double x, double y) {
        // The renderer's view turns content units into output pixels, which keeps the check
        // independent of the device's scale.
        const Point p = h.platform().renderer().view().apply({x, y});
        return h.platform().renderer().readPixels()->at(static_cast<int>(p.x), static_cast<int>(p.y));
    };
    // `render` returns whether it drew. The first call has to, as the box has not been shown yet.
    EXPECT_TRUE(h.platform().render());
    EXPECT_FALSE(h.platform().render()) << "nothing changed";
    EXPECT_FALSE(h.platform().render());
    box->x = 100;
    EXPECT_TRUE(h.platform().render()) << "moved";
    EXPECT_EQ(pixelAt(100, 100), (Color{200, 30, 30, 255}));
    // The box is 40 wide and now around x = 100, so its old place at 20 must show the background
    // again.
    EXPECT_NE(pixelAt(20, 100), (Color{200, 30, 30, 255}));
    // Nothing in the scene changes here; the trip to the background alone must force a redraw.
    h.platform().suspend();
    h.platform().resume();
    EXPECT_TRUE(h.platform().render()) << "back from the background, the output is drawn afresh";
}

TEST(Window, AGraphicsDeviceIsANodeOfAGpuDriver) {
    const auto dir = std::filesystem::temp_directory_path() / ("gpu-nodes-" + std::to_string(::getpid()));
    // Removes anything an earlier run with the same process id left, which would spoil the "no
    // nodes" check.
    std::filesystem::remove_all(dir);
    std::filesystem::create_directories(dir / "dri");
    // Ordinary files are enough, as the check goes by names and not by file type.
    auto touch = [](const std::filesystem::path& p) { std::ofstream(p).put('\n'); };
    EXPECT_FALSE(graphicsDevicePresent(dir)) << "no nodes";
    touch(dir / "dri" / "by-path");
    EXPECT_FALSE(graphicsDevicePresent(dir)) << "not a device node's name";
    touch(dir / "dri" / "renderD128");
    EXPECT_TRUE(graphicsDevicePresent(dir));
    // With the dri folder gone, the second kind of node is tested on its own.
    std::filesystem::remove_all(dir / "dri");
    EXPECT_FALSE(graphicsDevicePresent(dir)) << "no dri folder";
    touch(dir / "nvidia0");
    EXPECT_TRUE(graphicsDevicePresent(dir));
    std::filesystem::remove_all(dir);
}

TEST(Platform, TheStartRemovesWhatSavesCutOffByAKillLeftBehind) {
    fixtures::TempDir data("quillow-platform");
    const std::filesystem::path docs = data / "documents";
    std::filesystem::create_directories(docs);
    Files files(Directories{data.path(), docs, data.path()});
    ASSERT_TRUE(files.write(docs / "1.bin", "profile"));
    // The leftovers are named with a dot, the target file's name, another dot and six characters.
    // The start must remove these and keep the finished file.
    ASSERT_TRUE(files.write(docs / ".1.bin.k2P9xQ", "half a profile"));
    ASSERT_TRUE(files.write(docs / ".notifications.json.0aZ9bY", "{"));
    {
        // Constructing the runner is enough to trigger the removal; `start` is not called.
        Headless h({.documentsDir = docs});
        EXPECT_EQ(h.platform().files().list(docs), std::vector<std::string>{"1.bin"});
    }
    EXPECT_EQ(files.read(docs / "1.bin"), "profile");
}
