#include "engine/core/clock.hpp"

#include <gtest/gtest.h>

using engine::FreezableClock;
using engine::VirtualClock;

TEST(FreezableClock, StandsStillWhileFrozenAndGoesOnFromThereWhileTheWallClockNeverStops) {
    VirtualClock world;
    world.advance(1000);
    FreezableClock app(world);
    EXPECT_EQ(app.millis(), 1000);
    const int64_t wall = world.wallMillis();

    app.freeze();
    world.advance(95000);
    EXPECT_EQ(app.millis(), 1000);
    EXPECT_EQ(app.wallMillis(), wall + 95000);
    app.freeze();  // a second freeze does not move the moment it stopped at
    world.advance(5000);
    app.thaw();
    EXPECT_EQ(app.millis(), 1000);
    EXPECT_FALSE(app.frozen());

    world.advance(250);
    EXPECT_EQ(app.millis(), 1250);
    app.thaw();  // thawing a running clock changes nothing
    EXPECT_EQ(app.millis(), 1250);

    // Time spent frozen adds up over several stays in the background.
    app.freeze();
    world.advance(60000);
    app.thaw();
    world.advance(50);
    EXPECT_EQ(app.millis(), 1300);
    EXPECT_EQ(app.wallMillis(), wall + 95000 + 5000 + 250 + 60000 + 50);
}
