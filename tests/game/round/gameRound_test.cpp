// The rules of a round on their own: judging, scoring, the multiplier, shields, the clock.
// The same rules are driven through the real screen with taps in gameScreen_test.cpp.
#include "game/gameScripts/gameRound.hpp"

#include <gtest/gtest.h>

#include <algorithm>

#include "game/gameScripts/gameDetails.hpp"

using game::BallType;
using game::GameDetails;
using game::GameRound;
using game::RoundSetup;
using Answer = GameRound::Answer;
using Sound = GameRound::Sound;
using Exit = GameRound::BallExit;

namespace {

// A fixture is built anew for each test, but the table tests run many rounds on one fixture. They
// set the time back and call start() per row, so the score, multiplier, clock and card marks of
// one row don't leak into the next.
class RoundRules : public ::testing::Test {
protected:
    // The order matters: begin() leaves the round over and refusing answers, deal() fills the
    // card, and startPlay() sets the clock running from `now`. With the default setup that puts
    // the end at 10000 + 90000 = 100000.
    void start(RoundSetup setup = {}) {
        round.begin(setup);
        round.deal(1767787200, 1767787200);
        round.startPlay(now);
    }
    /// Puts ball `value` in play (the draw in order, so any ball can be chosen) and lets it
    /// roll in; its start is `now`. Calling the next ball pops the one on display, so a ball
    /// after the first is at least 2.
    void play(int value) {
        round.balls().reset();
        // After the reset the balls come out as 1, 2, 3 and so on, so value - 1 of them must go
        // first. For 92 that is 91 pops here, or 90 when a ball is on display, because
        // callNextBall() then removes one more itself. A failed assertion leaves only this helper,
        // not the test.
        const int pops = value - 1 - (round.ballOnDisplay() ? 1 : 0);
        ASSERT_GE(pops, 0);
        for (int v = 0; v < pops; ++v) round.balls().popBall();
        const auto call = round.callNextBall(now);
        ASSERT_FALSE(call.cardComplete);
        ASSERT_EQ(call.value, value);
        round.ballArrived();
    }
    int onCard() const { return round.card().numbers().front(); }
    // Starts at 2 because play() can't reach ball 1 once a ball is on display. The same ball may
    // come back on repeated calls, which is fine since play() resets the draw. The -1 for a card
    // without gaps makes play() fail its check on `pops`.
    int offCard() const {
        for (int v = 2; v <= 90; ++v)
            if (!round.card().isOnCard(v)) return v;
        return -1;
    }
    // Moves the shared time on before judging. As play() started the ball at the old `now`,
    // `afterMs` is exactly the reaction time that is scored.
    GameRound::Judgement answer(Answer a, int64_t afterMs) {
        now += afterMs;
        auto j = round.judge(a, now);
        // ASSERT_ macros need a void function, so a refused answer is recorded as a failure here
        // and the default judgement below keeps the caller from reading an empty optional.
        EXPECT_TRUE(j.has_value());
        return j.value_or(GameRound::Judgement{});
    }

    // Must stay declared before `round`, which is constructed from it; members are initialised in
    // declaration order.
    engine::Random random;
    GameRound round{random};
    int64_t now = 10000;
};

}  // namespace

// Each row after the first switches on one power-up and differs from the plain round in one value:
// 10 seconds more, two shields, or a window of 5000 ms instead of 3000. Level and starting score
// must pass through unchanged.
TEST(RoundSetupTest, PowerUpsPickLengthsWindowAndShields) {
    GameDetails d;
    struct Case {
        bool extraTime, extraLife, superBonus;
        int64_t length, window;
        int shields;
    } cases[] = {
        {false, false, false, 90000, 3000, 0},
        {true, false, false, 100000, 3000, 0},
        {false, true, false, 90000, 3000, 2},
        {false, false, true, 90000, 5000, 0},
    };
    for (const auto& c : cases) {
        const auto s = RoundSetup::from(d, 2, 1234, c.extraTime, c.extraLife, c.superBonus);
        EXPECT_EQ(s.roundLengthMs, c.length);
        EXPECT_EQ(s.scoringWindowMs, c.window);
        EXPECT_EQ(s.shields, c.shields);
        EXPECT_EQ(s.level, 2);
        EXPECT_EQ(s.startingScore, 1234);
    }
}

// The half second is the turning point: 1499 ms shows 1 and 1500 ms shows 2. Time below zero shows
// 0 rather than a negative number.
TEST(RoundSetupTest, SecondsShownRoundHalfUp) {
    const std::pair<int64_t, int> cases[] = {{0, 0},       {-30, 0},     {499, 0},   {500, 1},
                                             {1499, 1},    {1500, 2},    {10499, 10}, {10500, 11},
                                             {90000, 90}, {100000, 100}};
    for (auto [ms, s] : cases) EXPECT_EQ(GameRound::secondsFor(ms), s) << ms;
}

// Doesn't use start(), because the state between begin() and startPlay() is what is checked. The
// starting score is on display at once instead of climbing from zero. Level 3 gives 3 + 4 = 7
// numbers per row, 21 over three rows.
TEST_F(RoundRules, BeginShowsFullClockMultiplierOneAndDealsLevelPlusFour) {
    RoundSetup s;
    s.level = 3;
    s.startingScore = 50000;
    round.begin(s);
    EXPECT_TRUE(round.roundOver());
    EXPECT_FALSE(round.acceptsAnswers());
    EXPECT_EQ(round.secondsShown(), 90);
    EXPECT_EQ(round.multiplier(), 1);
    EXPECT_EQ(round.score(), 50000);
    EXPECT_EQ(round.displayedScore(), 50000);
    round.deal(5, 5);
    EXPECT_EQ(round.card().getNumbersPerRow(), 7);
    EXPECT_EQ(round.card().numbers().size(), 21u);
}

// Every cell of the judging table, each at multiplier 1, answered 1000 ms after the ball
// started rolling in, with plenty of time left.
TEST_F(RoundRules, JudgingTable) {
    // The 2000 points in the table are the 3000 ms window less the 1000 ms reaction, times
    // multiplier 1. A taken clock ball is correct yet earns no points and leaves the multiplier
    // alone. Only wrong answers on number balls vibrate and cost time.
    enum Kind { number_on_card, number_off_card, clock_ball, skull_ball };
    struct Case {
        Kind kind;
        Answer answer;
        bool correct;
        Sound sound;
        bool flash, vibrate, marks;
        Exit exit;
        int64_t points, clockChangeMs;
        int multiplierAfter;
        bool callNext;
    } cases[] = {
        {number_on_card, Answer::tick, true, Sound::clearBall, false, false, true, Exit::toCell, 2000, 0, 2, true},
        {number_on_card, Answer::cross, false, Sound::wrongAnswer, true, true, true, Exit::toCell, 0, -5000, 1, true},
        {number_off_card, Answer::tick, false, Sound::wrongAnswer, true, true, false, Exit::rollOff, 0, -5000, 1,
         true},
        {number_off_card, Answer::cross, true, Sound::rightAnswer, false, false, false, Exit::rollOff, 2000, 0, 2,
         true},
        {clock_ball, Answer::tick, true, Sound::collectTime, false, false, false, Exit::toClock, 0, 5000, 1, true},
        {clock_ball, Answer::cross, false, Sound::wrongAnswer, true, false, false, Exit::rollOff, 0, 0, 1, true},
        {skull_ball, Answer::tick, false, Sound::wrongAnswer, true, false, false, Exit::stay, 0, 0, 1, false},
        {skull_ball, Answer::cross, true, Sound::rightAnswer, false, false, false, Exit::rollOff, 2000, 0, 2, true},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(testing::Message() << "kind " << c.kind << (c.answer == Answer::tick ? " tick" : " cross"));
        now = 10000;
        start();
        const int value = c.kind == number_on_card    ? onCard()
                          : c.kind == number_off_card ? offCard()
                          : c.kind == clock_ball      ? 92
                                                      : 97;
        play(value);
        // Read after play() and before the answer, since judging is what moves the end time.
        const int64_t endBefore = round.endTimeMs();
        const auto j = answer(c.answer, 1000);
        EXPECT_EQ(j.correct, c.correct);
        EXPECT_EQ(j.sound, c.sound);
        EXPECT_EQ(j.flash, c.flash);
        EXPECT_EQ(j.vibrate, c.vibrate);
        EXPECT_EQ(j.mark.has_value(), c.marks);
        EXPECT_EQ(j.exit, c.exit);
        EXPECT_EQ(j.points, c.points);
        EXPECT_EQ(round.score(), c.points);
        EXPECT_EQ(round.multiplier(), c.multiplierAfter);
        EXPECT_EQ(j.clockPulse, c.kind == clock_ball && c.answer == Answer::tick);
        EXPECT_EQ(j.callNext, c.callNext);
        // A taken skull pulls the end of the round to the moment of the answer, so the table's
        // clock change doesn't apply to that row.
        if (c.kind == skull_ball && c.answer == Answer::tick) {
            EXPECT_EQ(round.endTimeMs(), now);
            EXPECT_EQ(round.timeRemainingMs(), 0);
        } else {
            EXPECT_EQ(round.endTimeMs() - endBefore, c.clockChangeMs);
        }
        // A wrong cross marks its cell just as a right tick does. The card is freshly dealt for
        // every row, so exactly one mark is expected in that line.
        if (c.marks) {
            EXPECT_EQ(*j.mark, round.card().getRowColumn(value));
            EXPECT_EQ(round.card().markedOff(j.mark->row), 1);
        }
    }
}

// Points are the window less the reaction, never below zero, times the multiplier held before the
// answer: (3000 - 2999) x 2 = 2, and (5000 - 1000) x 2 = 8000 with the longer window. The
// multiplier goes up by one even when the points are zero.
TEST_F(RoundRules, ReactionTimeScoresInsideTheWindowWithTheMultiplierBeforeTheAnswer) {
    struct Case {
        bool superBonus;
        int multiplier;
        int64_t reaction, points;
    } cases[] = {
        {false, 3, 1000, 6000},  // 2000 x 3
        {false, 1, 300, 2700},   // the moment the ball arrives
        {false, 2, 2999, 2},
        {false, 4, 3000, 0},     // too slow: nothing, but the multiplier still rises
        {false, 1, 10000, 0},
        {true, 1, 3000, 2000},   // the longer window of the score power-up
        {true, 2, 1000, 8000},
        {true, 1, 5000, 0},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(testing::Message() << "reaction " << c.reaction << " x" << c.multiplier);
        now = 10000;
        RoundSetup s;
        s.scoringWindowMs = c.superBonus ? 5000 : 3000;
        start(s);
        // Raise the multiplier with slow right answers (they score nothing).
        for (int m = 1; m < c.multiplier; ++m) {
            play(offCard());
            answer(Answer::cross, 20000);
        }
        round.resume(now);  // keep the clock far from running out
        ASSERT_EQ(round.multiplier(), c.multiplier);
        ASSERT_EQ(round.score(), 0);
        play(offCard());
        const auto j = answer(Answer::cross, c.reaction);
        EXPECT_EQ(j.points, c.points);
        EXPECT_EQ(round.score(), c.points);
        EXPECT_EQ(round.multiplier(), c.multiplier + 1);
    }
}

// Halving rounds up, so 5 becomes 3, 9 becomes 5, and 1 stays 1. The remaining time and the
// seconds shown must already follow the moved end when judge() returns, without a clock tick. With
// no shields held, `shieldLost` is -1.
TEST_F(RoundRules, WrongAnswersHalveTheMultiplierRoundingUpAndCostFiveSeconds) {
    const std::pair<int, int> cases[] = {{1, 1}, {2, 1}, {3, 2}, {4, 2}, {5, 3}, {8, 4}, {9, 5}};
    for (auto [before, after] : cases) {
        now = 10000;
        start();
        for (int m = 1; m < before; ++m) {
            play(offCard());
            answer(Answer::cross, 100);
        }
        ASSERT_EQ(round.multiplier(), before);
        play(offCard());
        const int64_t end = round.endTimeMs();
        const auto j = answer(Answer::tick, 500);
        EXPECT_EQ(round.multiplier(), after) << before;
        EXPECT_EQ(round.endTimeMs(), end - 5000);
        EXPECT_EQ(round.timeRemainingMs(), round.endTimeMs() - now);
        EXPECT_EQ(round.secondsShown(), GameRound::secondsFor(round.timeRemainingMs()));
        EXPECT_EQ(j.shieldLost, -1);
    }
}

// A shield saves only the multiplier: the flash, the vibration and the five seconds still come
// with each wrong answer. `shieldLost` is the index of the icon to remove, 1 and then 0. The third
// mistake finds no shield and takes the multiplier from 5 to 3.
TEST_F(RoundRules, ShieldsAbsorbTwoWrongAnswersRightIconFirstThenTheMultiplierHalves) {
    RoundSetup s;
    s.shields = 2;
    start(s);
    for (int m = 1; m < 5; ++m) {
        play(offCard());
        answer(Answer::cross, 100);
    }
    ASSERT_EQ(round.multiplier(), 5);
    const int64_t end = round.endTimeMs();
    const int expectedIcon[] = {1, 0};
    for (int i = 0; i < 2; ++i) {
        play(offCard());
        const auto j = answer(Answer::tick, 100);
        EXPECT_EQ(j.sound, Sound::lostShield);
        EXPECT_TRUE(j.vibrate);
        EXPECT_TRUE(j.flash);
        EXPECT_EQ(j.shieldLost, expectedIcon[i]);
        EXPECT_EQ(round.multiplier(), 5);
        EXPECT_EQ(round.shields(), 1 - i);
        EXPECT_EQ(round.endTimeMs(), end - 5000 * (i + 1));
    }
    play(offCard());
    const auto j = answer(Answer::tick, 100);
    EXPECT_EQ(j.sound, Sound::wrongAnswer);
    EXPECT_EQ(j.shieldLost, -1);
    EXPECT_EQ(round.multiplier(), 3);
}

// The unusual 7000 ms penalty proves the bonus isn't taken from that setting. The answer falls at
// 50400 and the end moves to 105000, leaving 54600 ms, which rounds to 55 seconds.
TEST_F(RoundRules, ClockBallAddsExactlyFiveSecondsWhateverThePenalty) {
    RoundSetup s;
    s.clockPenaltyMs = 7000;
    start(s);
    now += 40000;
    round.clockTick(now);
    ASSERT_EQ(round.secondsShown(), 50);
    play(93);
    const auto j = answer(Answer::tick, 400);
    EXPECT_EQ(round.endTimeMs(), 10000 + 90000 + 5000);
    // Shown at once, not at the next tick.
    EXPECT_EQ(round.timeRemainingMs(), 105000 - 50400);
    EXPECT_EQ(round.secondsShown(), 55);
    EXPECT_EQ(j.exit, Exit::toClock);
}

// Judging the skull only empties the clock; the round becomes over in clockTick(), which reports
// `timeUp` a single time. A caller therefore has to keep ticking after the answer.
TEST_F(RoundRules, TakenSkullEndsTheRoundAtTheNextTick) {
    start();
    play(96);
    const auto j = answer(Answer::tick, 500);
    EXPECT_FALSE(j.callNext);
    EXPECT_FALSE(round.roundOver());
    const auto t = round.clockTick(now + 33);
    EXPECT_TRUE(t.timeUp);
    EXPECT_TRUE(round.roundOver());
    EXPECT_EQ(round.endReason(), GameRound::EndReason::time);
    EXPECT_EQ(round.secondsShown(), 0);
    EXPECT_FALSE(round.clockTick(now + 66).timeUp);  // over is over
}

// At 96500 there are 3500 ms left, shown as 4. The wrong answer at 96600 moves the end to 95000,
// already past, so the remaining time is held at 0 and no further ball is asked for.
TEST_F(RoundRules, PenaltyWithLessThanFiveSecondsLeftEmptiesTheClock) {
    start();
    now += 86500;
    round.clockTick(now);
    ASSERT_EQ(round.secondsShown(), 4);
    play(offCard());
    const auto j = answer(Answer::tick, 100);
    EXPECT_FALSE(j.callNext);
    EXPECT_EQ(round.timeRemainingMs(), 0);
    EXPECT_EQ(round.secondsShown(), 0);
    EXPECT_TRUE(round.clockTick(now + 1).timeUp);
}

// The steps build on each other, as a tick reacts only when the shown second differs from the
// previous one: 10400 and 10000 both show 10, so the second is quiet. The level is (10 - seconds)
// / 10. At 400 ms the display reads 0, but time isn't up yet.
TEST_F(RoundRules, LastElevenSecondsShakeOnEveryChangeAndTickBelowTen) {
    start();
    struct Step {
        int64_t remaining;
        bool shake;
        std::optional<double> level;
    } steps[] = {
        {12000, false, {}},  {11400, false, {}},  // 11 is not below 11
        {10400, true, 0.0},                       // 11 -> 10: a shake and a silent tick
        {10000, false, {}},  {9400, true, 0.1},   {9000, false, {}},
        {8400, true, 0.2},   {1400, true, 0.9},   {400, true, 1.0},
    };
    for (const auto& s : steps) {
        const auto t = round.clockTick(round.endTimeMs() - s.remaining);
        EXPECT_EQ(t.shake, s.shake) << s.remaining;
        // A level of 0.0 is a tick at zero volume, different from no tick at all, so presence is
        // checked first; that also guards the dereference below.
        ASSERT_EQ(t.tickLevel.has_value(), s.level.has_value()) << s.remaining;
        if (s.level) {
            EXPECT_NEAR(*t.tickLevel, *s.level, 1e-9) << s.remaining;
        }
        EXPECT_FALSE(t.timeUp);
    }
    const auto last = round.clockTick(round.endTimeMs());
    EXPECT_TRUE(last.timeUp);
    EXPECT_FALSE(last.shake);
}

// Each tick adds half the gap, rounded down: 0 to 1350, then 675 more to 2025. At 2694 the gap is
// 6 and the display jumps the whole way instead of adding 3. The limit of 12 ticks turns a score
// that never arrives into a failure, not an endless loop.
TEST_F(RoundRules, DisplayedScoreClimbsInHalvingStepsAndLandsExactly) {
    start();
    play(offCard());
    answer(Answer::cross, 300);  // 2700 points
    std::vector<int64_t> shown;
    for (int i = 0; i < 12 && round.displayedScore() != round.score(); ++i) {
        round.clockTick(now + i);
        shown.push_back(round.displayedScore());
    }
    EXPECT_EQ(shown, (std::vector<int64_t>{1350, 2025, 2362, 2531, 2615, 2657, 2678, 2689, 2694, 2700}));
}

// An ordinary first tick would show only 1350 of the 2700 points; the tick that ends the round
// skips the climb.
TEST_F(RoundRules, TimeUpShowsTheFullScoreAtOnce) {
    start();
    play(offCard());
    answer(Answer::cross, 300);
    EXPECT_TRUE(round.clockTick(round.endTimeMs()).timeUp);
    EXPECT_EQ(round.displayedScore(), 2700);
}

// Calls the ball by hand because play() also reports its arrival. The early answer yields nothing
// and doesn't use the ball up, so the later one is still judged.
TEST_F(RoundRules, AnswersWaitForTheBallToArrive) {
    start();
    round.balls().reset();
    round.callNextBall(now);
    EXPECT_FALSE(round.judge(Answer::tick, now + 100).has_value());
    round.ballArrived();
    EXPECT_TRUE(round.judge(Answer::tick, now + 400).has_value());
}

// The last judgement still asks for another ball; the full card is noticed only when
// callNextBall() runs. That call is made directly, as play() asserts that the card isn't complete.
// Time left over shows that the card, not the clock, ended the round.
TEST_F(RoundRules, AWrongCrossThatFillsTheCardEndsItWithCardComplete) {
    start();
    // Answer every number of the card; the last one with a wrong cross.
    const auto numbers = round.card().numbers();
    for (size_t i = 0; i < numbers.size(); ++i) {
        play(numbers[i]);
        const auto j = answer(i + 1 == numbers.size() ? Answer::cross : Answer::tick, 100);
        EXPECT_TRUE(j.callNext);
    }
    EXPECT_TRUE(round.card().cardFinished());
    const auto call = round.callNextBall(now);
    EXPECT_TRUE(call.cardComplete);
    EXPECT_TRUE(round.roundOver());
    EXPECT_EQ(round.endReason(), GameRound::EndReason::cardComplete);
    EXPECT_GT(round.timeRemainingMs(), 0);
}
