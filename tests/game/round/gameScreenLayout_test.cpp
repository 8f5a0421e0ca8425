/*
 * Checks the arithmetic of the round screen's layout without building a screen. Visible edges go
 * into GameScreenLayout::compute, and the positions that come back are compared with those edges
 * and with one another. The first two tests run the listed screen shapes with and without ads,
 * while the last takes a default Screen and looks at the cell grid. Coordinates grow downwards, so
 * a lower piece has the larger y, and the positions of board, ball and buttons are their centres.
 */
#include "game/screens/gameScreenLayout.hpp"

#include <gtest/gtest.h>

using game::GameScreenLayout;
using Screen = GameScreenLayout::Screen;

namespace {

struct Shape {
    const char* name;
    // The braces below give top, bottom, left and right edge; members left out keep their
    // defaults. A 640 x 1136 phone is 320 x 568 at half size, so the 88 units beyond 480 split
    // into 44 above and 44 below, giving -44 and 524.
    Screen screen;
};

// The visible edges of a few screens letter-boxed around the 320 x 480 content area.
const Shape kShapes[] = {
    {"320x480", {0, 480, 0, 320}},
    {"640x1136 tall phone", {-44, 524, 0, 320}},
    {"1080x2340 very tall phone", {-106.7, 586.7, 0, 320}},
    {"768x1024 tablet", {0, 480, -20, 340}},
    {"1536x2048 tablet", {0, 480, -20, 340}},
};

}  // namespace

TEST(GameScreenLayoutTest, EveryPieceFitsTheVisibleScreenWithoutOverlapping) {
    for (const auto& shape : kShapes) {
        for (bool adsRemoved : {false, true}) {
            SCOPED_TRACE(testing::Message() << shape.name << (adsRemoved ? " without ads" : " with ads"));
            Screen s = shape.screen;
            s.adsRemoved = adsRemoved;
            const auto l = GameScreenLayout::compute(s);
            const double ballTop = l.ball.y - GameScreenLayout::kBallSize / 2;
            const double ballBottom = l.ball.y + GameScreenLayout::kBallSize / 2;
            const double boardTop = l.board.y - GameScreenLayout::kBoardHeight / 2;
            const double boardBottom = l.board.y + GameScreenLayout::kBoardHeight / 2;

            EXPECT_DOUBLE_EQ(l.centreX, 160);
            // Top bar, then the card, then the ball, then the banner strip.
            EXPECT_GE(boardTop, s.topY + GameScreenLayout::kTopBarHeight);
            EXPECT_LE(boardBottom, ballTop);
            // With edges 0 to 480 the ball ends at 480 - 50 - 10 = 420 with ads and at 480 - 25 -
            // 10 = 445 without.
            EXPECT_DOUBLE_EQ(ballBottom, s.bottomY - (adsRemoved ? 25 : 50) - 10);
            EXPECT_LE(ballBottom, s.bottomY);
            // The buttons stand against the side edges, clear of the ball and the banner.
            EXPECT_DOUBLE_EQ(l.cross.x - GameScreenLayout::kButtonWidth / 2, s.leftX);
            EXPECT_DOUBLE_EQ(l.tick.x + GameScreenLayout::kButtonWidth / 2, s.rightX);
            EXPECT_LT(l.cross.x + GameScreenLayout::kButtonWidth / 2, l.ball.x - GameScreenLayout::kBallSize / 2);
            EXPECT_GT(l.tick.x - GameScreenLayout::kButtonWidth / 2, l.ball.x + GameScreenLayout::kBallSize / 2);
            const double buttonsBottom = l.tick.y + GameScreenLayout::kButtonHeight / 2;
            EXPECT_LE(buttonsBottom, adsRemoved ? s.bottomY : s.bottomY - s.bannerHeight);
            EXPECT_GT(l.tick.y - GameScreenLayout::kButtonHeight / 2, boardBottom);
            // The top bar's pieces stay on the screen.
            EXPECT_GE(l.multiplier.x, s.leftX);
            EXPECT_LE(l.pause.x + 18, s.rightX);
            EXPECT_LT(l.shields[1].x + 16, l.clock.x - 35);
        }
    }
}

TEST(GameScreenLayoutTest, RemovingAdsLowersTheBallAndButtonsByHalfABanner) {
    for (const auto& shape : kShapes) {
        Screen s = shape.screen;
        const auto withAds = GameScreenLayout::compute(s);
        s.adsRemoved = true;
        const auto without = GameScreenLayout::compute(s);
        EXPECT_DOUBLE_EQ(without.ball.y - withAds.ball.y, 25) << shape.name;
        EXPECT_DOUBLE_EQ(without.tick.y - withAds.tick.y, 25) << shape.name;
        EXPECT_DOUBLE_EQ(without.cross.y - withAds.cross.y, 25) << shape.name;
        // The usable area grows by the whole 50 units, yet ball and buttons move by half of that.
        EXPECT_DOUBLE_EQ(withAds.usableBottom, s.bottomY - 50) << shape.name;
        EXPECT_DOUBLE_EQ(without.usableBottom, s.bottomY) << shape.name;
    }
}

TEST(GameScreenLayoutTest, CellsLieOnTheNinthPitchAroundTheBoardCentre) {
    const auto l = GameScreenLayout::compute({});
    const double pitch = 320.0 / 9.0;
    // Rows run 0 to 2 and columns 0 to 8, so (1, 4) is the middle cell and has to coincide with
    // the board's centre.
    EXPECT_DOUBLE_EQ(l.cell(1, 4).x, l.board.x);
    EXPECT_DOUBLE_EQ(l.cell(1, 4).y, l.board.y);
    EXPECT_DOUBLE_EQ(l.cell(0, 0).x, l.board.x - 4 * pitch);
    EXPECT_DOUBLE_EQ(l.cell(0, 0).y, l.board.y - pitch);
    EXPECT_DOUBLE_EQ(l.cell(2, 8).x, l.board.x + 4 * pitch);
    EXPECT_DOUBLE_EQ(l.cell(2, 8).y, l.board.y + pitch);
    // The outer cells end at the screen's content edges.
    EXPECT_NEAR(l.cell(0, 0).x - pitch / 2, 0, 1e-9);
    // From a centre of 160, four and a half pitches of 320 / 9 reach exactly 320 on paper, but the
    // division rounds, hence the small tolerance.
    EXPECT_NEAR(l.cell(0, 8).x + pitch / 2, 320, 1e-9);
}
