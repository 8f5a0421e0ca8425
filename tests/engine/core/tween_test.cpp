/*
 * Checks tweens from creation to completion, cancellation or the death of their target. Time moves
 * only through Tweens::update(), which takes an absolute time in milliseconds, so each expected
 * value can be worked out by hand. A target names the Tweens that drives it through tweenHost();
 * without one its tweens wait until a host is attached.
 */
#include "engine/core/tween.hpp"

#include <gtest/gtest.h>

#include <memory>

using namespace engine;

namespace {
// A minimal target with a host of its own, so the core can be tested without a stage.
struct Box : Tweenable {
    // Indexed by TweenProperty. The tests rely on x at 0, xScale at 2, rotation at 4 and alpha at
    // 5.
    double v[6] = {0, 0, 1, 1, 0, 1};
    Tweens* host = nullptr;
    double tweenGet(TweenProperty p) const override { return v[static_cast<int>(p)]; }
    void tweenSet(TweenProperty p, double value) override { v[static_cast<int>(p)] = value; }
    Tweens* tweenHost() override { return host; }
    double& x() { return v[0]; }
    double& alpha() { return v[5]; }
    void attach(Tweens* h) {
        // The host is set first, so that tweenHost() already answers when the waiting tweens
        // start.
        host = h;
        startWaitingTweens();
    }
};
}  // namespace

TEST(Tween, MovesWithEasingAndEndsExactlyWithOneCompletion) {
    Tweens tw;
    Box b;
    b.host = &tw;
    b.x() = 320;
    int done = 0;
    tween::to(&b, {.x = 0.1}, {.time = 500, .easing = ease::outExpo, .onComplete = [&] { ++done; }});
    tw.update(250);
    // An easing takes the change, not the target, hence 0.1 - 320.
    EXPECT_NEAR(b.x(), ease::outExpo(250, 500, 320, 0.1 - 320), 1e-9);
    tw.update(499);
    EXPECT_EQ(done, 0);
    tw.update(516);  // past the end: lands exactly on the value asked for
    // Compared exactly: 320 + (0.1 - 320) need not round to 0.1, so the last step has to store the
    // target itself.
    EXPECT_EQ(b.x(), 0.1);
    EXPECT_EQ(done, 1);
    tw.update(600);
    tw.update(2000);
    EXPECT_EQ(done, 1);
    EXPECT_EQ(tw.active(), 0u);
}

TEST(Tween, DelayReadsStartValuesWhenItStarts) {
    Tweens tw;
    Box b;
    b.host = &tw;
    // Shrink to 0.95 over 100 ms, and back to 1 over 100 ms starting 100 ms later.
    tween::to(&b, {.xScale = 0.95}, {.time = 100});
    tween::to(&b, {.xScale = 1.0}, {.time = 100, .delay = 100});
    tw.update(50);
    EXPECT_NEAR(b.v[2], 0.975, 1e-9);
    tw.update(100);
    EXPECT_DOUBLE_EQ(b.v[2], 0.95);
    tw.update(150);
    EXPECT_NEAR(b.v[2], 0.975, 1e-9);  // from 0.95 (read at its start), not from 1
    tw.update(200);
    EXPECT_DOUBLE_EQ(b.v[2], 1.0);
}

TEST(Tween, CancelStopsWhereItIsWithoutCompletion) {
    Tweens tw;
    Box b;
    b.host = &tw;
    bool done = false;
    auto h = tween::to(&b, {.alpha = 0}, {.time = 100, .onComplete = [&] { done = true; }});
    tw.update(50);
    h.cancel();
    EXPECT_FALSE(h.active());
    tw.update(200);
    // Half of the way from 1 to 0, where the cancel at 50 ms left it.
    EXPECT_NEAR(b.alpha(), 0.5, 1e-9);
    EXPECT_FALSE(done);
}

TEST(Tween, DestroyingTheTargetCancelsItsTweens) {
    Tweens tw;
    bool done = false;
    TweenHandle h;
    {
        Box b;
        b.host = &tw;
        h = tween::to(&b, {.x = 10}, {.time = 100, .onComplete = [&] { done = true; }});
        EXPECT_EQ(b.tweenCount(), 1u);
    }
    EXPECT_FALSE(h.active());
    tw.update(200);
    EXPECT_FALSE(done);
}

TEST(Tween, DelayOnlyTweenAndCompletionChains) {
    Tweens tw;
    Box b;
    b.host = &tw;
    int laps = 0;
    // An endless turn, restarted from its completion, like a turning background.
    std::function<void()> lap = [&] {
        // Without this the second lap would run from 360 to 360 and nothing would turn.
        b.v[4] = 0;
        tween::to(&b, {.rotation = 360}, {.time = 1000, .onComplete = [&] {
                                               ++laps;
                                               lap();
                                           }});
    };
    lap();
    bool waited = false;
    // With no property to move, the tween serves as a plain delay.
    tween::to(&b, {}, {.time = 300, .onComplete = [&] { waited = true; }});
    // 193 frames of 16 ms reach 3088 ms. Three laps are over by then and the fourth has begun, so
    // the rotation lies strictly between 0 and 360.
    for (int f = 1; f <= 3100 / 16; ++f) tw.update(f * 16);
    EXPECT_TRUE(waited);
    EXPECT_EQ(laps, 3);
    EXPECT_GT(b.v[4], 0.0);
    EXPECT_LT(b.v[4], 360.0);
}

TEST(Tween, CallerEasingAndRelativeValues) {
    Tweens tw;
    Box b;
    b.host = &tw;
    b.x() = 100;
    // A jitter that dies away: start + j * (1 - t / T).
    Easing jitter = [](double t, double tMax, double start, double) { return start + 4 * (1 - t / tMax); };
    tween::to(&b, {.x = 100}, {.time = 200, .easing = jitter});
    tw.update(50);
    // A quarter of the time has passed: 100 + 4 * (1 - 50 / 200) = 103.
    EXPECT_DOUBLE_EQ(b.x(), 103);
    tw.update(200);
    EXPECT_DOUBLE_EQ(b.x(), 100);

    // With delta the value is an offset from where x stands, so 100 ends at 70.
    tween::to(&b, {.x = -30}, {.time = 100, .delta = true});
    tw.update(300);
    EXPECT_DOUBLE_EQ(b.x(), 70);
}

TEST(Tween, FromSetsAtOnceAndReturns) {
    Tweens tw;
    Box b;
    b.host = &tw;
    b.alpha() = 1;
    tween::from(&b, {.alpha = 0}, {.time = 100});
    EXPECT_DOUBLE_EQ(b.alpha(), 0);
    tw.update(100);
    EXPECT_DOUBLE_EQ(b.alpha(), 1);
}

TEST(Tween, WaitsForAHostThenStartsFromItsTime) {
    Tweens tw(1000);
    Box b;
    tween::to(&b, {.x = 10}, {.time = 100});
    EXPECT_EQ(b.tweenCount(), 1u);
    tw.update(2000);
    EXPECT_EQ(b.x(), 0);  // no host yet
    b.attach(&tw);
    // The tween began at 2000, when the host was attached, not at 1000. After 50 of its 100 ms it
    // is halfway.
    tw.update(2050);
    EXPECT_NEAR(b.x(), 5, 1e-9);
    tw.update(2100);
    EXPECT_EQ(b.x(), 10);
}
