/*
 * Keeps the draw as the values 1 to 98 in an array plus a cursor. A deal rewrites the array in
 * order, seeds the shuffler and lets it permute the slots; popping moves only the cursor, so dealt
 * values stay readable until the next reset.
 */
#include "game/gameScripts/balls.hpp"

#include "engine/core/log.hpp"

namespace game {

namespace {

constexpr int kLastNumber = 90;
constexpr int kLastClockBall = 94;

BallType kindOf(int ball) {
    // The higher limit must be tested first: 96 is also above 90 and would otherwise count as a
    // clock ball.
    if (ball > kLastClockBall) return BallType::eGameOver;
    if (ball > kLastNumber) return BallType::eExtraTime;
    return BallType::eNumber;
}

}  // namespace

void Balls::shuffle(std::uint64_t seed, int numShuffles) {
    reset();
    shuffler_.init(seed, numShuffles);
    shuffler_.shuffle(balls_, kNumBalls);
}

void Balls::reset() {
    for (int slot = 0; slot < kNumBalls; ++slot) balls_[static_cast<std::size_t>(slot)] = slot + 1;
    currentBall_ = 0;
}

int Balls::getCurrentBall() const {
    if (!anyLeft()) return -1;
    return balls_[static_cast<std::size_t>(currentBall_)];
}

BallType Balls::getCurrentBallType() const {
    if (!anyLeft()) {
        engine::log("No balls left");
        return BallType::eNumber;
    }
    return kindOf(getCurrentBall());
}

void Balls::popBall() {
    if (currentBall_ < kNumBalls) ++currentBall_;
}

std::optional<std::string_view> Balls::getIconForBall(int ball) {
    // The upper bound matters because kindOf calls everything above 94 a skull, 99 included.
    if (ball <= kLastNumber || ball > kNumBalls) return std::nullopt;
    if (kindOf(ball) == BallType::eExtraTime) return "assets/images/timerBonus.png";
    return "assets/images/skullBonus.png";
}

}  // namespace game
