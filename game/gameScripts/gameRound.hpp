#pragma once
// The rules of one bingo round, apart from how it looks: the clock, the ball in play, judging
// the tick and cross answers, scoring, the multiplier, shields, clock balls and skulls, and
// the two ways a round ends. The game screen owns one, feeds it the millisecond clock's
// readings and turns what it answers into sounds and animations.

#include <cstdint>
#include <optional>

#include "engine/core/random.hpp"
#include "game/gameScripts/balls.hpp"
#include "game/gameScripts/bingoCard.hpp"

namespace game {

class GameDetails;

/// What a round starts with, chosen from the power-ups and the tuning values.
struct RoundSetup {
    int level = 1;
    int64_t startingScore = 0;
    int64_t roundLengthMs = 90000;
    /// A correct answer scores only inside this window after its ball started rolling in.
    int64_t scoringWindowMs = 3000;
    int shields = 0;
    int64_t clockPenaltyMs = 5000;

    /// The setup for a round at `level` from `startingScore` with the three power-ups:
    /// extra time picks the longer round, extra life gives two shields, super bonus the longer
    /// scoring window.
    static RoundSetup from(const GameDetails& details, int level, int64_t startingScore, bool extraTime,
                           bool extraLife, bool superBonus);
};

class GameRound {
public:
    /// A taken clock ball adds this much, whatever the tuning values say.
    static constexpr int64_t kClockBallMs = 5000;
    /// Passes each deal makes over the draw and over the card's candidates.
    static constexpr int kShufflePasses = 6;
    /// Shields the multiplier protection starts a round with.
    static constexpr int kExtraLifeShields = 2;

    enum class Answer { tick, cross };
    /// The effect sound of an answer (one at most).
    enum class Sound { none, clearBall, rightAnswer, wrongAnswer, lostShield, collectTime };
    /// Where the answered ball goes.
    enum class BallExit { toCell, toClock, rollOff, stay };
    enum class EndReason { none, time, cardComplete };

    /// What judging one answer did, for the screen to show and play.
    struct Judgement {
        bool correct = false;
        Sound sound = Sound::none;
        /// The red edge flash with its board shake.
        bool flash = false;
        bool vibrate = false;
        /// Points added to the score (0 for a slow or a wrong answer).
        int64_t points = 0;
        /// The cell of a number that was counted in its row now; the screen shows it marked
        /// a moment later.
        std::optional<BingoCard::RowColumn> mark;
        BallExit exit = BallExit::rollOff;
        /// The shield icon to hide (0 = left, 1 = right), or -1.
        int shieldLost = -1;
        /// The clock pulses: a clock ball was taken.
        bool clockPulse = false;
        /// Another ball is to be called (time is left and no skull was taken).
        bool callNext = false;
    };

    /// What one clock tick did.
    struct Tick {
        /// The clock ran out in this tick: the round is over (by time).
        bool timeUp = false;
        /// The seconds shown changed below 11: shake the board.
        bool shake = false;
        /// Play the countdown tick at this level (with every shake; 0 at 10 seconds).
        std::optional<double> tickLevel;
    };

    /// What calling the next ball found.
    struct Call {
        /// Every number of the card is marked: the round is over.
        bool cardComplete = false;
        int value = 0;
        BallType type = BallType::eNumber;
    };

    /// A round drawing from `random` (the platform's one generator), which must outlive it.
    explicit GameRound(engine::Random& random) : balls_(random), card_(random) {}

    /// Resets every value of the round for `setup`: no ball yet, round over until play starts,
    /// the clock full, the multiplier 1.
    void begin(const RoundSetup& setup);
    /// Deals the draw with `ballSeed` and then the card with `cardSeed` (level + 4 numbers a
    /// row), both with kShufflePasses passes.
    void deal(uint64_t ballSeed, uint64_t cardSeed);
    /// Play starts at clock reading `nowMs`: the round runs out a round length later.
    void startPlay(int64_t nowMs);

    /// Moves on to the next ball at `nowMs`: pops the ball on display (every call but the
    /// first), ends the round when the card is finished, otherwise puts the next ball in play,
    /// moving until ballArrived().
    Call callNextBall(int64_t nowMs);
    /// The ball in play has rolled in: answers are taken from now on.
    void ballArrived() { ballMoving_ = false; }
    /// True while an answer would be judged (a ball waits and the round is not over).
    bool acceptsAnswers() const { return !ballMoving_ && !roundOver_; }
    /// Judges an answer given at `nowMs`; nothing when answers are not taken now.
    std::optional<Judgement> judge(Answer answer, int64_t nowMs);

    /// One tick of the round's clock at `nowMs` (30 a second while play runs); does nothing
    /// once the round is over.
    Tick clockTick(int64_t nowMs);
    /// Play resumes after a pause at `nowMs`, with the time that was left.
    void resume(int64_t nowMs) { endTimeMs_ = nowMs + timeRemainingMs_; }

    int level() const { return setup_.level; }
    int64_t score() const { return score_; }
    /// The score on display: it climbs towards the score in halving steps, one a tick.
    int64_t displayedScore() const { return displayedScore_; }
    /// One step of the score on display towards the score (the clock tick takes one; after a
    /// completed card the screen goes on stepping until it has landed). True while it still
    /// differs from the score afterwards.
    bool stepDisplayedScore();
    int multiplier() const { return multiplier_; }
    int shields() const { return shields_; }
    int64_t roundLengthMs() const { return setup_.roundLengthMs; }
    int64_t scoringWindowMs() const { return setup_.scoringWindowMs; }
    int64_t endTimeMs() const { return endTimeMs_; }
    /// Time left as last computed, never below 0.
    int64_t timeRemainingMs() const { return timeRemainingMs_; }
    /// Whole seconds left, rounded half up.
    int secondsShown() const { return secondsShown_; }
    /// Seconds shown for `ms` left: floor(ms / 1000 + 0.5).
    static int secondsFor(int64_t ms);
    int ballValue() const { return ballValue_; }
    BallType ballType() const { return ballType_; }
    int64_t ballStartMs() const { return ballStartMs_; }
    bool ballMoving() const { return ballMoving_; }
    bool ballOnDisplay() const { return ballOnDisplay_; }
    bool roundOver() const { return roundOver_; }
    EndReason endReason() const { return endReason_; }

    Balls& balls() { return balls_; }
    const Balls& balls() const { return balls_; }
    BingoCard& card() { return card_; }
    const BingoCard& card() const { return card_; }

private:
    void score(int64_t nowMs, Judgement& j);
    void penalty(int64_t nowMs, Judgement& j);
    void recomputeTime(int64_t nowMs);

    Balls balls_;
    BingoCard card_;
    RoundSetup setup_;
    int64_t score_ = 0;
    int64_t displayedScore_ = 0;
    int multiplier_ = 1;
    int shields_ = 0;
    int64_t endTimeMs_ = 0;
    int64_t timeRemainingMs_ = 0;
    int secondsShown_ = 0;
    int ballValue_ = 0;
    BallType ballType_ = BallType::eNumber;
    int64_t ballStartMs_ = 0;
    bool ballMoving_ = true;
    bool ballOnDisplay_ = false;
    bool roundOver_ = true;
    EndReason endReason_ = EndReason::none;
};

}  // namespace game
