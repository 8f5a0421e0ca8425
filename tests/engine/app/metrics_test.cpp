/*
 * Checks the letterbox calculation, which fits content of 320 by 480 units into a screen and tells
 * how far the visible area reaches beyond it.
 */
#include "engine/app/metrics.hpp"

#include <gtest/gtest.h>

using namespace engine;

// The scale is the smaller of w/320 and h/480, and spare room is split evenly. For 640x1136 that
// is min(2, 2.37) = 2: 1136/2 = 568 units are visible, 88 more than 480, so the edges are -44 and
// 524. For 768x1024 it is 2.133: 360 units fit across, 20 extra on each side.
TEST(Metrics, LetterBoxEdgesForPhoneAndTabletScreens) {
    struct Case {
        int w, h;
        double scale, leftX, topY, rightX, bottomY;
    } cases[] = {
        {320, 480, 1, 0, 0, 320, 480},                // the content's own shape
        {640, 960, 2, 0, 0, 320, 480},                // same shape, twice the pixels
        {640, 1136, 2, 0, -44, 320, 524},             // taller: room above and below
        {768, 1024, 2.1333333333333333, -20, 0, 340, 480},  // wider: room left and right
    };
    for (const Case& c : cases) {
        Metrics m = Metrics::letterbox(c.w, c.h);
        EXPECT_NEAR(m.scale, c.scale, 1e-9) << c.w << "x" << c.h;
        EXPECT_NEAR(m.leftX, c.leftX, 1e-9) << c.w << "x" << c.h;
        EXPECT_NEAR(m.topY, c.topY, 1e-9) << c.w << "x" << c.h;
        EXPECT_NEAR(m.rightX, c.rightX, 1e-9) << c.w << "x" << c.h;
        EXPECT_NEAR(m.bottomY, c.bottomY, 1e-9) << c.w << "x" << c.h;
        EXPECT_NEAR(m.totalWidth, c.rightX - c.leftX, 1e-9);
        EXPECT_NEAR(m.totalHeight, c.bottomY - c.topY, 1e-9);
        // The inverse of the scale: content units per screen pixel.
        EXPECT_NEAR(m.contentScale(), 1 / c.scale, 1e-12);
        // The visible edges land on the screen's edges.
        Point tl = m.contentToScreen().apply({m.leftX, m.topY});
        Point br = m.contentToScreen().apply({m.rightX, m.bottomY});
        EXPECT_NEAR(tl.x, 0, 1e-6);
        EXPECT_NEAR(tl.y, 0, 1e-6);
        EXPECT_NEAR(br.x, c.w, 1e-6);
        EXPECT_NEAR(br.y, c.h, 1e-6);
    }
}
