#pragma once
// The draw of one round: the 90 numbers, four clock balls and four skull balls in shuffled
// order, called one at a time from slot 0.

#include <array>
#include <cstdint>
#include <optional>
#include <string_view>

#include "engine/core/random.hpp"
#include "game/scripts/shuffler.hpp"

namespace game {

/// What a ball does when taken: 1 to 90 are numbers, 91 to 94 add time, 95 to 98 end the round.
enum class BallType { eNumber, eExtraTime, eGameOver };

class Balls {
public:
    /// Number of balls in a draw; also the highest ball value.
    static constexpr int kNumBalls = 98;

    /// An undealt draw (every slot 0, currentBall 0) drawing from `random`, which must
    /// outlive it.
    explicit Balls(engine::Random& random) : shuffler_(random) {}

    /// Deals a new draw: reset, seed the shuffler with `seed` and `numShuffles` passes,
    /// shuffle all 98 slots. The first ball in play is then slot 0.
    void shuffle(std::uint64_t seed, int numShuffles);
    /// Slots 0 to 97 hold 1 to 98 in order; the ball in play is slot 0 again.
    void reset();

    /// Value of the ball in play, or -1 once the draw is used up.
    int getCurrentBall() const;
    /// Kind of the ball in play. Once the draw is used up it logs "No balls left" and
    /// answers eNumber (the value is then -1, which is on no card).
    BallType getCurrentBallType() const;
    /// True while a ball is left to play.
    bool anyLeft() const { return currentBall_ < kNumBalls; }
    /// Moves on to the next ball; a used-up draw stays used up.
    void popBall();
    /// The highest ball value, 98.
    int getLastBall() const { return kNumBalls; }
    /// Icon file of the ball's kind: the clock for 91 to 94, the skull for 95 to 98, absent for
    /// numbers (and for values that are no ball).
    static std::optional<std::string_view> getIconForBall(int ball);

    const std::array<int, kNumBalls>& balls() const { return balls_; }
    /// Slot of the ball in play, 0 to 98; 98 means the draw is used up.
    int currentBall() const { return currentBall_; }
    const Shuffler& shuffler() const { return shuffler_; }

private:
    std::array<int, kNumBalls> balls_{};
    int currentBall_ = 0;
    Shuffler shuffler_;
};

}  // namespace game
