#include "engine/core/timers.hpp"

#include <gtest/gtest.h>

#include <string>
#include <vector>

using namespace engine;

namespace {
// Steps frames of 1000/60 ms as the frame loop does, from `from` to `to` ms.
void frames(Timers& t, int firstFrame, int lastFrame) {
    for (int f = firstFrame; f <= lastFrame; ++f) t.update(f * 1000 / 60);
}
}  // namespace

TEST(Timers, FireInDueOrderNotCreationOrder) {
    Timers t;
    std::string order;
    t.after(300, [&] { order += "c"; });
    t.after(100, [&] { order += "a"; });
    t.after(200, [&] { order += "b"; });
    t.after(200, [&] { order += "B"; });  // same due time: creation order
    t.update(50);
    EXPECT_EQ(order, "");
    t.update(1000);  // one long frame: all due, still in due order
    EXPECT_EQ(order, "abBc");
    EXPECT_EQ(t.pending(), 0u);
}

TEST(Timers, OneShotFiresOnceAtOrAfterItsTime) {
    Timers t;
    int n = 0;
    t.after(550, [&] { ++n; });
    t.update(549);
    EXPECT_EQ(n, 0);
    t.update(550);
    EXPECT_EQ(n, 1);
    t.update(2000);
    EXPECT_EQ(n, 1);
}

TEST(Timers, RepeatingFiresAtMostOncePerFrameAndKeepsItsRhythm) {
    Timers t;
    std::vector<int64_t> at;
    t.every(1000, [&] { at.push_back(t.now()); });
    frames(t, 1, 60 * 3);  // three seconds of frames
    ASSERT_EQ(at.size(), 3u);
    EXPECT_EQ(at[0], 1000);
    EXPECT_EQ(at[2], 3000);

    // A timer faster than the frame rate fires once a frame, not twice.
    Timers fast;
    int n = 0;
    fast.every(5, [&] { ++n; });
    frames(fast, 1, 10);
    EXPECT_EQ(n, 10);

    // A stall (one frame 5 s late) gives one tick, not a burst of make-up ticks.
    Timers stall;
    int m = 0;
    stall.every(1000, [&] { ++m; });
    stall.update(5000);
    stall.update(5016);
    stall.update(5033);
    EXPECT_EQ(m, 1);
    stall.update(6000);
    EXPECT_EQ(m, 2);
}

TEST(Timers, ThirtyTicksASecondAtSixtyFrames) {
    Timers t;
    int n = 0;
    t.every(1000 / 30, [&] { ++n; });
    frames(t, 1, 60);
    EXPECT_EQ(n, 30);
}

TEST(Timers, IterationsAndCancel) {
    Timers t;
    int n = 0;
    auto h = t.every(100, [&] { ++n; }, 3);
    t.update(100);
    t.update(200);
    EXPECT_TRUE(h.active());
    t.update(300);
    t.update(400);
    EXPECT_EQ(n, 3);
    EXPECT_FALSE(h.active());

    int m = 0;
    auto g = t.every(100, [&] { ++m; });
    t.update(500);
    g.cancel();
    t.update(600);
    EXPECT_EQ(m, 1);
    EXPECT_FALSE(g.active());
    g.cancel();  // twice is harmless
}

TEST(Timers, CallbacksMayCancelOthersAndStartNewOnes) {
    Timers t;
    std::string log;
    TimerHandle second;
    t.after(100, [&] {
        log += "1";
        second.cancel();  // due in this same frame, but cancelled before its turn
        t.after(0, [&] { log += "n"; });  // waits for the next frame
    });
    second = t.after(100, [&] { log += "2"; });
    t.update(100);
    EXPECT_EQ(log, "1");
    t.update(116);
    EXPECT_EQ(log, "1n");

    // A repeating timer that cancels itself from its own callback.
    TimerHandle self;
    int k = 0;
    self = t.every(10, [&] {
        if (++k == 2) self.cancel();
    });
    frames(t, 8, 20);
    EXPECT_EQ(k, 2);
}

TEST(Timers, HandleOutlivesTimers) {
    TimerHandle h;
    {
        Timers t;
        h = t.after(10, [] {});
    }
    EXPECT_FALSE(h.active());
    h.cancel();
}
