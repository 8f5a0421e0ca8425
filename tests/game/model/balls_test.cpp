/*
 * Checks the sequence of 98 balls the game calls from: its order after a reset or a seeded
 * shuffle, what each value counts as, and what happens once all are gone. A position moves through
 * the sequence with each popBall, and the getters answer from that position. Both reset and
 * shuffle put it back to slot 0, and the same seed has to give the same order again.
 */
#include "game/gameScripts/balls.hpp"

#include <gtest/gtest.h>

#include <algorithm>
#include <numeric>

#include "engine/core/log.hpp"

using game::Balls;
using game::BallType;

TEST(Balls, ResetCallsOneToNinetyEightThenRunsOut) {
    engine::Random random;
    Balls balls(random);
    // Shuffling and popping first gives reset an order and a position to undo.
    balls.shuffle(3, 6);
    balls.popBall();
    balls.reset();
    EXPECT_EQ(balls.getCurrentBall(), 1);
    for (int value = 1; value <= 98; ++value) {
        ASSERT_TRUE(balls.anyLeft());
        ASSERT_EQ(balls.getCurrentBall(), value);
        // 1 to 90 are numbers, 91 to 94 extra time and 95 to 98 game over.
        const BallType expected = value <= 90   ? BallType::eNumber
                                  : value <= 94 ? BallType::eExtraTime
                                                : BallType::eGameOver;
        EXPECT_EQ(balls.getCurrentBallType(), expected) << value;
        balls.popBall();
    }
    EXPECT_FALSE(balls.anyLeft());
    EXPECT_EQ(balls.getCurrentBall(), -1);
    EXPECT_EQ(balls.getLastBall(), 98);

    engine::LogCapture log;
    balls.getCurrentBallType();
    EXPECT_EQ(log.count("No balls left"), 1);
    // A pop with nothing left must not move the position past 98.
    balls.popBall();
    EXPECT_EQ(balls.currentBall(), 98);
    EXPECT_EQ(balls.getCurrentBall(), -1);
}

TEST(Balls, ShuffleDealsEveryBallOnceAndRepeatsForASeed) {
    engine::Random random;
    Balls balls(random);
    balls.shuffle(1700000000, 6);
    // auto makes a copy, so the first deal is still there to compare after the next shuffle.
    const auto draw = balls.balls();
    EXPECT_EQ(balls.currentBall(), 0);
    EXPECT_EQ(balls.getCurrentBall(), draw[0]);
    auto sorted = draw;
    std::sort(sorted.begin(), sorted.end());
    std::array<int, 98> oneToNinetyEight{};
    std::iota(oneToNinetyEight.begin(), oneToNinetyEight.end(), 1);
    EXPECT_EQ(sorted, oneToNinetyEight);
    EXPECT_NE(draw, oneToNinetyEight);

    // Dealing again starts over at slot 0, whatever was played before.
    balls.popBall();
    balls.popBall();
    balls.shuffle(1700000000, 6);
    EXPECT_EQ(balls.balls(), draw);
    EXPECT_EQ(balls.currentBall(), 0);
    balls.shuffle(1700000001, 6);
    EXPECT_NE(balls.balls(), draw);
}

TEST(Balls, IconsByKind) {
    struct Case {
        int ball;
        std::optional<std::string_view> icon;
    };
    const std::optional<std::string_view> none;
    const Case cases[] = {
        {1, none},
        {90, none},
        {91, "assets/images/timerBonus.png"},
        {94, "assets/images/timerBonus.png"},
        {95, "assets/images/skullBonus.png"},
        {98, "assets/images/skullBonus.png"},
        {0, none},
        {99, none},
        {-1, none},
    };
    // Values outside 1 to 98 have no icon, just like plain numbers.
    for (const Case& c : cases) EXPECT_EQ(Balls::getIconForBall(c.ball), c.icon) << c.ball;
}
