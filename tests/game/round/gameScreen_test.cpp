// The round through the real screen in the headless runner: taps on the buttons, keys, the
// virtual clock, a fixed seed, recorded sounds and vibrations.
#include "game/screens/gameScreen.hpp"

#include <gtest/gtest.h>

#include <cmath>
#include <functional>
#include <numbers>

#include "engine/app/platform.hpp"
#include "engine/display/particle_emitter.hpp"
#include "game/popups/gameCountdownPopup.hpp"
#include "game/screens/gameSummaryScreen.hpp"
#include "game/scripts/textUtil.hpp"
#include "tests/fixtures/round_rig.hpp"

using fixtures::RoundRig;
using fixtures::RoundRigOptions;
using game::GameRound;
using game::GameScreen;
using game::GameScreenParams;

namespace {

// Sounds are matched by plain string equality, so these names must stay identical to the ones the
// screen plays.
constexpr const char* kWrong = "012524381_Wrong.wav";
constexpr const char* kRight = "012524382_Coin.wav";
constexpr const char* kClear = "012524387_Coin Oldschool.mp3";
constexpr const char* kBonusUp = "012524380_Bonus Up.mp3";
constexpr const char* kBreak = "012524389_Break 1.mp3";
constexpr const char* kTimeUp = "timeUp.mp3";
constexpr const char* kGameOver = "011161323_Game Over.mp3";
constexpr const char* kWinner = "011440584_Winner of Game 2.mp3";
constexpr const char* kCompleteLine = "completeLine.mp3";
constexpr const char* kClick = "012524379_Click.mp3";

/// Through the countdown until the first ball has rolled in.
void throughCountdown(RoundRig& rig) {
    // The 3200 ms limit leaves slack over the three-second countdown. A failing ASSERT here leaves
    // just this helper; the calling test carries on with a round that has not started.
    ASSERT_TRUE(rig.runUntil([&] { return rig.overlay().empty(); }, 3200));
    ASSERT_TRUE(rig.waitForBall());
}

// Numbers are 1 to 90. The tests below treat 91 to 94 as clock balls and 95 upwards as skulls.
bool isNumber(int ball) { return ball >= 1 && ball <= 90; }

int count(const std::vector<std::string>& sounds, const std::string& file) {
    return static_cast<int>(std::count(sounds.begin(), sounds.end(), file));
}

size_t shownNamed(RoundRig& rig, const std::string& name) { return rig.headless().findNamed(name).size(); }

/// Answers the ball in play wrongly.
void answerWrongly(RoundRig& rig) {
    // Callers wait for a number first, because the other balls follow their own rules: a refused
    // clock ball costs nothing, and a taken skull ends the round.
    if (rig.tickIsRight())
        rig.tapCross();
    else
        rig.tapTick();
}

}  // namespace

TEST(GameScreenFlow, CountdownTicksTwiceStartsAfterThreeSecondsAndOnlyThenCallsTheFirstBall) {
    RoundRig rig;
    rig.enterRound();
    const int64_t start = rig.now();
    EXPECT_EQ(rig.overlay(), "gameCountdownPopup");
    // The back key does nothing while it counts.
    rig.headless().back();
    EXPECT_EQ(rig.overlay(), "gameCountdownPopup");
    std::vector<std::pair<int64_t, std::string>> texts;
    // The time limit keeps a countdown that fails to close from looping forever; the checks on the
    // elapsed time then report it.
    while (!rig.overlay().empty() && rig.now() - start < 3500) {
        EXPECT_FALSE(rig.round().ballOnDisplay());
        for (const char* t : {"Ready", "Set"})
            if (rig.shows(t) && (texts.empty() || texts.back().second != t)) texts.push_back({rig.now() - start, t});
        // The texts are sampled before each step, so a text counts from the first frame on which
        // it is seen, and a text that stays up is recorded once.
        rig.frame();
    }
    const int64_t ended = rig.now() - start;
    EXPECT_GE(ended, 3000);
    // The popup closes on a frame boundary, which is why a 50 ms window is allowed rather than
    // exactly 3000.
    EXPECT_LT(ended, 3050);
    ASSERT_EQ(texts.size(), 2u);
    EXPECT_NEAR(static_cast<double>(texts[0].first), 1000, 20);
    EXPECT_NEAR(static_cast<double>(texts[1].first), 2000, 20);
    EXPECT_EQ(rig.soundsPlayed(), (std::vector<std::string>{"tick_060.mp3", "tick_060.mp3", kTimeUp}));
    // Play starts with the countdown's end: the first ball rolls in for 300 ms.
    EXPECT_TRUE(rig.round().ballOnDisplay());
    EXPECT_FALSE(rig.round().acceptsAnswers());
    // The ball's start and the popup's end must fall on the same frame, so no time is lost between
    // them.
    EXPECT_EQ(rig.round().ballStartMs() - start, ended);
    EXPECT_TRUE(rig.waitForBall(320));
    // The 90 seconds count from the moment the first ball starts to roll, so its 300 ms roll-in
    // already uses up round time.
    EXPECT_EQ(rig.round().endTimeMs(), rig.round().ballStartMs() + 90000);
}

TEST(GameScreenFlow, PowerUpsShowOnTheClockAndTheShields) {
    struct Case {
        GameScreenParams params;
        std::string clock;
        size_t shields;
    } cases[] = {
        {{}, "90", 0},
        {{.extraTime = true}, "100", 0},
        {{.extraLife = true}, "90", 2},
    };
    // Every case gets a rig of its own, so no power-up leaks from one to the next.
    for (const auto& c : cases) {
        RoundRig rig;
        rig.enterRound(c.params);
        // After 600 ms the countdown is still running, so the clock, multiplier and score show
        // their starting values.
        rig.advance(600);
        EXPECT_TRUE(rig.shows(c.clock));
        EXPECT_TRUE(rig.shows("x1"));
        EXPECT_TRUE(rig.shows("0"));
        EXPECT_EQ(shownNamed(rig, "shield"), c.shields);
    }
}

TEST(GameScreenFlow, TheCardShowsLevelPlusFourFiguresARow) {
    for (int level : {1, 2, 5, 7}) {
        RoundRig rig;
        rig.enterRound({.level = level});
        rig.advance(600);
        // Level 1 gives 5 a row and level 5 gives 9. Level 7 would give 11 but is capped at 9, the
        // number of columns on the card.
        const size_t perRow = static_cast<size_t>(std::min(level + 4, 9));
        // Three rows make 15 figures at level 1 and 27 from level 5 on.
        EXPECT_EQ(shownNamed(rig, "cellFigure"), 3 * perRow) << level;
        EXPECT_EQ(shownNamed(rig, "cellNumber"), 3 * perRow) << level;
        EXPECT_EQ(shownNamed(rig, "cellSplat"), 0u);
        for (int n : rig.round().card().numbers()) EXPECT_TRUE(rig.shows(std::to_string(n))) << n;
    }
}

TEST(GameScreenFlow, RightAnswersScoreByReactionTime) {
    struct Case {
        bool superBonus;
        int multiplier;
        // Points are (3000 - reaction) times the multiplier before it rises: (3000 - 1000) * 3 =
        // 6000, and nothing at 3000 ms. The power-up adds 2000 before multiplying: (2000 + 2000) *
        // 3 = 12000, and (0 + 2000) * 1 = 2000 for the slow answer.
        int64_t reaction, points;
    } cases[] = {
        {false, 3, 1000, 6000},
        {false, 3, 3000, 0},
        {true, 1, 3000, 2000},
        {true, 3, 1000, 12000},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(testing::Message() << "reaction " << c.reaction << " x" << c.multiplier
                                        << (c.superBonus ? " with the score power-up" : ""));
        RoundRig rig;
        rig.enterRound({.superBonus = c.superBonus});
        throughCountdown(rig);
        // playUntil stops with the matching ball still unanswered, so the test can choose the
        // moment and the kind of answer itself.
        ASSERT_TRUE(rig.playUntil([&](int ball) { return rig.round().multiplier() == c.multiplier && isNumber(ball); }));
        ASSERT_EQ(rig.round().multiplier(), c.multiplier);
        const int64_t before = rig.round().score();
        const int64_t start = rig.round().ballStartMs();
        ASSERT_TRUE(rig.runUntil([&] { return rig.now() >= start + c.reaction; }, c.reaction + 100));
        // The points depend on every millisecond, so the reaction must be hit exactly. One
        // millisecond late at x3 would score 1999 * 3 = 5997 and not 6000.
        ASSERT_EQ(rig.now() - start, c.reaction);
        rig.answerRightly();
        EXPECT_EQ(rig.round().score() - before, c.points);
        // The multiplier rises by one even when the answer came too late to earn points.
        EXPECT_EQ(rig.round().multiplier(), c.multiplier + 1);
        EXPECT_TRUE(rig.runUntil([&] { return rig.shows("x" + std::to_string(c.multiplier + 1)); }, 100));
        // The shown score climbs there and lands on it exactly.
        const auto shown = game::TextUtil::scoreToCommaString(rig.round().score());
        EXPECT_TRUE(rig.runUntil([&] { return rig.shows(shown); }, 1000)) << shown;
    }
}

TEST(GameScreenFlow, AWrongAnswerHalvesTheMultiplierCostsFiveSecondsAndVibrates) {
    RoundRig rig;
    rig.enterRound();
    throughCountdown(rig);
    // An odd multiplier is needed to see which way the halving rounds.
    ASSERT_TRUE(rig.playUntil([&](int ball) { return rig.round().multiplier() == 5 && isNumber(ball); }));
    const int64_t end = rig.round().endTimeMs();
    const int vibrations = rig.platform().actions().vibrations();
    rig.clearSounds();
    answerWrongly(rig);
    // Halving rounds up: (5 + 1) / 2 = 3, where a plain integer division would give 2.
    EXPECT_EQ(rig.round().multiplier(), 3);
    // The penalty works by moving the round's end forward, so the remaining time shrinks by the
    // same five seconds.
    EXPECT_EQ(rig.round().endTimeMs(), end - 5000);
    EXPECT_EQ(rig.platform().actions().vibrations(), vibrations + 1);
    EXPECT_EQ(count(rig.soundsPlayed(), kWrong), 1);
    EXPECT_TRUE(rig.shows("x3"));
    // The clock shows the loss at once.
    EXPECT_TRUE(rig.shows(std::to_string(GameRound::secondsFor(rig.round().endTimeMs() - rig.now()))));
}

TEST(GameScreenFlow, ShieldsTakeTheFirstTwoWrongAnswersRightIconFirst) {
    RoundRig rig;
    rig.enterRound({.extraLife = true});
    throughCountdown(rig);
    ASSERT_TRUE(rig.playUntil([&](int ball) { return rig.round().multiplier() == 5 && isNumber(ball); }));
    auto icons = rig.headless().findNamed("shield");
    ASSERT_EQ(icons.size(), 2u);
    // The order in which findNamed lists the icons is not relied on; the smaller x is the icon
    // that must survive the first loss.
    const double leftX = std::min(icons[0].centre().x, icons[1].centre().x);
    const int vibrations = rig.platform().actions().vibrations();
    for (int lost = 1; lost <= 2; ++lost) {
        ASSERT_TRUE(rig.playUntil([](int ball) { return isNumber(ball); }));
        // End time and multiplier are read afresh for each ball, since the right answers given on
        // the way to the next number can change both.
        const int64_t end = rig.round().endTimeMs();
        const int multiplier = rig.round().multiplier();
        rig.clearSounds();
        answerWrongly(rig);
        // A shield saves the multiplier but not the time: the five seconds are still lost, and the
        // break sound replaces the wrong one.
        EXPECT_EQ(rig.round().multiplier(), multiplier);
        EXPECT_EQ(rig.round().endTimeMs(), end - 5000);
        EXPECT_EQ(count(rig.soundsPlayed(), kBreak), 1);
        EXPECT_EQ(count(rig.soundsPlayed(), kWrong), 0);
        icons = rig.headless().findNamed("shield");
        ASSERT_EQ(icons.size(), static_cast<size_t>(2 - lost));
        if (lost == 1) {
            // The icon left after the first loss must stand where the left one stood, which proves
            // that the right one went and the other did not move.
            EXPECT_DOUBLE_EQ(icons[0].centre().x, leftX);
        }
    }
    // Both shielded mistakes vibrated, and the right answers between them did not.
    EXPECT_EQ(rig.platform().actions().vibrations(), vibrations + 2);
    ASSERT_TRUE(rig.playUntil([](int ball) { return isNumber(ball); }));
    const int multiplier = rig.round().multiplier();
    rig.clearSounds();
    answerWrongly(rig);
    // With both shields gone the ordinary rule is back: the multiplier is halved, rounded up, and
    // the wrong sound plays.
    EXPECT_EQ(rig.round().multiplier(), (multiplier + 1) / 2);
    EXPECT_EQ(count(rig.soundsPlayed(), kWrong), 1);
}

TEST(GameScreenFlow, ATakenClockBallAddsExactlyFiveSecondsFliesToTheClockAndPulsesIt) {
    RoundRig rig;
    // The penalty is set to 7000 on purpose: if the bonus were taken from this setting, the end
    // would move by 7000 and not by the 5000 expected below.
    rig.gameDetails().incorrectClockPenalty = 7000;
    rig.enterRound();
    throughCountdown(rig);
    ASSERT_TRUE(rig.playUntil([](int ball) { return ball >= 91 && ball <= 94; }));
    const int64_t end = rig.round().endTimeMs();
    const int multiplier = rig.round().multiplier();
    const int64_t score = rig.round().score();
    rig.clearSounds();
    rig.tapTick();
    EXPECT_EQ(rig.round().endTimeMs(), end + 5000);
    // Taking a clock ball is the right answer, yet it earns time alone: multiplier and score stay
    // as they were.
    EXPECT_EQ(rig.round().multiplier(), multiplier);
    EXPECT_EQ(rig.round().score(), score);
    EXPECT_EQ(count(rig.soundsPlayed(), kBonusUp), 1);
    // The clock grows and shrinks back; the ball flies up towards it and is gone in 200 ms.
    auto clock = rig.headless().findNamed("clock");
    ASSERT_EQ(clock.size(), 1u);
    double biggest = 1;
    bool flewUp = false;
    const double rest = rig.screen().layout().ball.y;
    // These frames have to cover both the ball's flight and the whole pulse, because the scale is
    // expected to be back at exactly 1 afterwards.
    for (int i = 0; i < 35; ++i) {
        biggest = std::max(biggest, clock[0].object->xScale);
        // Up means a smaller y, so a ball more than 60 units above its resting place has clearly
        // left towards the top bar.
        for (auto& d : rig.headless().findNamed("ballDisplay"))
            if (d.object->y < rest - 60) flewUp = true;
        rig.frame();
    }
    // The peak of the pulse can fall between two frames, so the largest scale seen may be slightly
    // under 1.5.
    EXPECT_NEAR(biggest, 1.5, 0.05);
    EXPECT_DOUBLE_EQ(clock[0].object->xScale, 1);
    EXPECT_TRUE(flewUp);
}

TEST(GameScreenFlow, ARefusedClockBallCostsNothingButSoundsWrong) {
    RoundRig rig;
    rig.enterRound();
    throughCountdown(rig);
    ASSERT_TRUE(rig.playUntil([](int ball) { return ball >= 91 && ball <= 94; }));
    const int64_t end = rig.round().endTimeMs();
    const int multiplier = rig.round().multiplier();
    const int vibrations = rig.platform().actions().vibrations();
    rig.clearSounds();
    rig.tapCross();
    // Unlike a wrong answer to a number, this one leaves the end time, the multiplier and the
    // vibration count alone; the sound is the one sign of the mistake.
    EXPECT_EQ(rig.round().endTimeMs(), end);
    EXPECT_EQ(rig.round().multiplier(), multiplier);
    EXPECT_EQ(rig.platform().actions().vibrations(), vibrations);
    EXPECT_EQ(count(rig.soundsPlayed(), kWrong), 1);
}

TEST(GameScreenFlow, ATakenSkullEndsTheRoundWithinOneTickAndHandsOnTheResult) {
    RoundRig rig;
    rig.enterRound({.level = 2, .startingScore = 1000});
    throughCountdown(rig);
    ASSERT_TRUE(rig.playUntil([](int ball) { return ball >= 95; }));
    // With more than 30 seconds left, an end within one clock tick can come from the skull and not
    // from the clock running down.
    ASSERT_GT(rig.round().timeRemainingMs(), 30000);
    const int skull = rig.round().ballValue();
    rig.clearSounds();
    // The button is pressed and released separately so that the time can be noted at the press,
    // before any frame passes. The round is over before the release, so the press alone gives the
    // answer.
    rig.headless().down(rig.screen().layout().tick.x, rig.screen().layout().tick.y);
    const int64_t taken = rig.now();
    // The end is noticed at the next clock tick, hence one tick plus about one frame.
    EXPECT_TRUE(rig.runUntil([&] { return rig.round().roundOver(); }, GameScreen::kClockTickMs + 17));
    rig.headless().up(rig.screen().layout().tick.x, rig.screen().layout().tick.y);
    EXPECT_EQ(rig.round().timeRemainingMs(), 0);
    EXPECT_EQ(rig.round().ballValue(), skull);  // no further ball
    EXPECT_TRUE(rig.shows("0"));
    // The exact list matters here: the wrong sound comes first, then the time-up sound, with
    // nothing else in between.
    EXPECT_EQ(rig.soundsPlayed(), (std::vector<std::string>{kWrong, kTimeUp}));
    EXPECT_TRUE(rig.runUntil([&] { return rig.shows("Game Over"); }, 600));
    EXPECT_NEAR(static_cast<double>(rig.now() - taken), 500, 50);
    EXPECT_EQ(count(rig.soundsPlayed(), kGameOver), 1);
    // The message grows in for 500 ms, stands 4500 ms, and the exit takes 550 ms.
    ASSERT_TRUE(rig.runUntil([&] { return rig.currentScene() == game::GameSummaryScreen::kName; }, 6000));
    // In all 6050 ms: 500 until the message appears, 500 growing, 4500 standing and 550 leaving.
    // The 60 ms allow for frame steps along the way.
    EXPECT_NEAR(static_cast<double>(rig.now() - taken), 500 + 500 + 4500 + 550, 60);
    const auto result = rig.summaryParams();
    ASSERT_TRUE(result.has_value());
    EXPECT_EQ(result->finalScore, rig.round().score());
    // The final score includes the 1000 brought into the round, so anything above it was earned
    // here.
    EXPECT_GT(result->finalScore, 1000);
    EXPECT_EQ(result->timeRemaining, 0);
    EXPECT_EQ(result->level, 2);
    // Balls and card are handed over as pointers to the round's own objects, so they must stay
    // alive and unchanged while the summary reads them.
    EXPECT_EQ(result->balls, &rig.round().balls());
    EXPECT_EQ(result->bingoCard, &rig.round().card());
    // The summary opens with the round's score in its score row.
    const auto* summary = dynamic_cast<game::GameSummaryScreen*>(rig.platform().scenes().find(game::GameSummaryScreen::kName));
    ASSERT_NE(summary, nullptr);
    EXPECT_EQ(summary->rowValue(game::GameSummaryScreen::kScoreRow),
              game::TextUtil::scoreToCommaString(result->finalScore));
}

TEST(GameScreenFlow, ARefusedSkullScoresLikeAnyRightAnswer) {
    RoundRig rig;
    rig.enterRound();
    throughCountdown(rig);
    ASSERT_TRUE(rig.playUntil([](int ball) { return ball >= 95; }));
    const int64_t score = rig.round().score();
    const int multiplier = rig.round().multiplier();
    rig.clearSounds();
    rig.tapCross();
    // The ball is answered as soon as it accepts answers, 300 ms after it began to roll in, so
    // that time counts as reaction. At x4 the answer is worth 2700 * 4 = 10800.
    EXPECT_EQ(rig.round().score(), score + (3000 - 300) * multiplier);
    EXPECT_EQ(rig.round().multiplier(), multiplier + 1);
    EXPECT_EQ(count(rig.soundsPlayed(), kRight), 1);
    EXPECT_FALSE(rig.round().roundOver());
}

TEST(GameScreenFlow, AWrongCrossThatCompletesTheCardEndsWithCardComplete) {
    RoundRig rig;
    rig.enterRound();
    throughCountdown(rig);
    const auto& card = rig.round().card();
    auto marked = [&] { return card.markedOff(0) + card.markedOff(1) + card.markedOff(2); };
    const int total = static_cast<int>(card.numbers().size());
    // Play stops with a single number unmarked and exactly that number on display, so the next
    // answer completes the card whichever button is pressed.
    ASSERT_TRUE(rig.playUntil([&](int ball) { return marked() == total - 1 && card.isOnCard(ball); }));
    rig.clearSounds();
    // Crossing out a number that is on the card is a wrong answer, but the number is marked all
    // the same.
    rig.tapCross();
    EXPECT_TRUE(card.cardFinished());
    // No frame is awaited here: a completed card ends the round with the answer itself, while a
    // skull or an empty clock waits for the next tick.
    EXPECT_TRUE(rig.round().roundOver());
    EXPECT_EQ(rig.round().endReason(), GameRound::EndReason::cardComplete);
    const int64_t finished = rig.now();
    // The time left is noted at the end because it must stand still from here on; the summary,
    // about four seconds later, has to receive the same value.
    const int64_t left = rig.round().timeRemainingMs();
    EXPECT_GT(left, 0);
    EXPECT_EQ(count(rig.soundsPlayed(), kWrong), 1);
    EXPECT_TRUE(rig.runUntil([&] { return rig.shows("Card Complete"); }, 600));
    EXPECT_EQ(count(rig.soundsPlayed(), kWinner), 1);
    EXPECT_EQ(count(rig.soundsPlayed(), kGameOver), 0);
    ASSERT_TRUE(rig.runUntil([&] { return rig.currentScene() == game::GameSummaryScreen::kName; }, 4500));
    // In all 4050 ms. The message stands 2500 ms here, which is 2000 less than after a lost round.
    EXPECT_NEAR(static_cast<double>(rig.now() - finished), 500 + 500 + 2500 + 550, 60);
    const auto result = rig.summaryParams();
    ASSERT_TRUE(result.has_value());
    EXPECT_EQ(result->timeRemaining, left);
    EXPECT_TRUE(result->bingoCard->cardFinished());
}

/// The score the top bar shows (its text, with thousands separators).
std::string shownScore(RoundRig& rig) {
    const auto seen = rig.headless().findNamed("score");
    // Without a score on display the answer is an empty string, so the comparison in the test
    // fails instead of front() reading an empty list.
    return seen.empty() ? std::string() : seen.front().text;
}

/// Steps frames until the summary takes over; answers the score the top bar showed on the
/// round's last frame.
std::string shownScoreWhenTheSummaryStarts(RoundRig& rig) {
    std::string last;
    // The limit on the virtual time ends the loop if the summary does not come; the caller's check
    // of the current scene then fails.
    while (rig.currentScene() == GameScreen::kName && rig.now() < 200000) {
        // Reading before stepping matters: the frame that switches the scene ends the loop, so the
        // last value kept is from the frame before it.
        last = shownScore(rig);
        rig.frame();
    }
    return last;
}

TEST(GameScreenFlow, TheShownScoreReachesTheRoundsScoreBeforeTheSummary) {
    enum class End { cardComplete, timeUp };
    for (const End end : {End::cardComplete, End::timeUp}) {
        SCOPED_TRACE(end == End::cardComplete ? "a completed card" : "the clock running out");
        RoundRig rig;
        rig.enterRound({.startingScore = 10'000'000});
        throughCountdown(rig);
        if (end == End::cardComplete) {
            // The last right answer scores and completes the card in the same moment.
            while (!rig.round().roundOver()) {
                // The wait also ends when the round is over, since a finished round accepts no
                // further answers and the wait would otherwise run into its limit.
                ASSERT_TRUE(rig.runUntil([&] { return rig.round().acceptsAnswers() || rig.round().roundOver(); }, 5000));
                // The wait can end for either reason, so the round is checked again before an
                // answer is given.
                if (!rig.round().roundOver()) rig.answerRightly();
            }
            ASSERT_TRUE(rig.round().card().cardFinished());
        } else {
            // The first ball waits unanswered until the round's last moments; the one after it
            // is answered rightly a tick or two before the clock runs out.
            while (rig.round().timeRemainingMs() >= 500 || rig.round().ballType() == game::BallType::eExtraTime) {
                // Waiting this long makes the first answer worthless, but the next ball is fresh
                // and can still score. A clock ball needs another turn of the loop: taking it adds
                // 5000 ms and no points, so it cannot serve as the scoring answer.
                ASSERT_TRUE(rig.runUntil([&] { return rig.round().timeRemainingMs() < 700; }, 100000));
                rig.answerRightly();
                ASSERT_TRUE(rig.waitForBall());
            }
            // So little time must be left that the climbing display cannot catch up with the new
            // points before the clock runs out.
            ASSERT_TRUE(rig.runUntil([&] { return rig.round().timeRemainingMs() < 130; }, 1000));
            rig.answerRightly();
            ASSERT_FALSE(rig.round().roundOver());
        }
        // The answer scored: the display is behind the round's score for now.
        const int64_t score = rig.round().score();
        ASSERT_GT(score, 10'000'000);
        // This confirms the set-up: if the display had already caught up, the checks that follow
        // would prove nothing.
        EXPECT_LT(rig.round().displayedScore(), score);
        if (end == End::timeUp) {
            // The clock runs out within its next ticks and shows the full score at once.
            ASSERT_TRUE(rig.runUntil([&] { return rig.round().roundOver(); }, 3 * GameScreen::kClockTickMs));
            EXPECT_EQ(shownScore(rig), game::TextUtil::scoreToCommaString(score));
        } else {
            // The clock has stopped, but the display climbs on and lands within a second.
            ASSERT_TRUE(rig.runUntil([&] { return rig.round().displayedScore() == score; }, 1000));
            EXPECT_EQ(shownScore(rig), game::TextUtil::scoreToCommaString(score));
        }
        // The text is followed right up to the change of scene, so a display that slipped back
        // after reaching the score would be seen.
        const std::string shown = shownScoreWhenTheSummaryStarts(rig);
        ASSERT_EQ(rig.currentScene(), game::GameSummaryScreen::kName);
        EXPECT_EQ(rig.round().score(), score);
        EXPECT_EQ(shown, game::TextUtil::scoreToCommaString(score));
        ASSERT_TRUE(rig.summaryParams().has_value());
        EXPECT_EQ(rig.summaryParams()->finalScore, score);
        const auto* summary =
            dynamic_cast<game::GameSummaryScreen*>(rig.platform().scenes().find(game::GameSummaryScreen::kName));
        ASSERT_NE(summary, nullptr);
        EXPECT_EQ(summary->rowValue(game::GameSummaryScreen::kScoreRow), shown);
    }
}

TEST(GameScreenFlow, AWrongAnswerWithUnderFiveSecondsLeftEmptiesTheClock) {
    RoundRig rig;
    rig.enterRound();
    throughCountdown(rig);
    ASSERT_TRUE(rig.playUntil([](int ball) { return isNumber(ball); }));
    // The ball waits for its answer while the clock runs down.
    ASSERT_TRUE(rig.runUntil([&] { return rig.round().timeRemainingMs() < 4000; }, 95000));
    const int ball = rig.round().ballValue();
    answerWrongly(rig);
    // Less than 4000 ms minus the 5000 penalty would be negative; the remaining time stops at 0.
    EXPECT_EQ(rig.round().timeRemainingMs(), 0);
    // An empty clock brings no new ball, so the one just answered stays the current one.
    EXPECT_EQ(rig.round().ballValue(), ball);
    EXPECT_TRUE(rig.runUntil([&] { return rig.round().roundOver(); }, 40));
    // The penalty counts as running out of time, not as an ending of its own, so the round closes
    // with the lost message.
    EXPECT_EQ(rig.round().endReason(), GameRound::EndReason::time);
    EXPECT_TRUE(rig.runUntil([&] { return rig.shows("Game Over"); }, 600));
    ASSERT_TRUE(rig.runUntil([&] { return rig.currentScene() == game::GameSummaryScreen::kName; }, 6000));
    EXPECT_EQ(rig.summaryParams()->timeRemaining, 0);
}

TEST(GameScreenFlow, TheLastElevenSecondsShakeTheBoardAndTickBelowTen) {
    RoundRig rig;
    rig.enterRound();
    throughCountdown(rig);
    // The first ball is left unanswered, so no bonus or penalty disturbs the clock on its way
    // down.
    ASSERT_TRUE(rig.runUntil([&] { return rig.round().secondsShown() == 11; }, 90000));
    auto board = rig.headless().findNamed("board");
    ASSERT_EQ(board.size(), 1u);
    // The resting place is noted before the shaking starts, as the shake is measured from it.
    const double homeX = board[0].object->x, homeY = board[0].object->y;
    rig.clearSounds();
    ASSERT_TRUE(rig.runUntil([&] { return rig.round().secondsShown() == 10; }, 1100));
    // 11 to 10: the board shakes, but no tick sounds.
    bool moved = false;
    for (int i = 0; i < 12; ++i) {
        rig.frame();
        moved = moved || board[0].object->x != homeX || board[0].object->y != homeY;
        // The shake may move the board by at most 5 units in each direction, a limit the
        // ball-flight test further down also relies on.
        EXPECT_LE(std::abs(board[0].object->x - homeX), 5.0);
        EXPECT_LE(std::abs(board[0].object->y - homeY), 5.0);
    }
    EXPECT_TRUE(moved);
    // After twelve frames the board must be back exactly, not nearly, or repeated shakes would
    // make it drift.
    EXPECT_DOUBLE_EQ(board[0].object->x, homeX);
    EXPECT_DOUBLE_EQ(board[0].object->y, homeY);
    EXPECT_TRUE(rig.soundsPlayed().empty());
    ASSERT_TRUE(rig.runUntil([&] { return rig.round().secondsShown() == 9; }, 1100));
    EXPECT_EQ(rig.soundsPlayed(), (std::vector<std::string>{"tick_020.mp3"}));
    ASSERT_TRUE(rig.runUntil([&] { return rig.round().secondsShown() == 1; }, 8100));
    // Nine sounds, one for each second from 9 down to 1; none was added for 11 or 10, and the list
    // has not been cleared since.
    EXPECT_EQ(rig.soundsPlayed().size(), 9u);
    EXPECT_EQ(rig.soundsPlayed().back(), "tick_100.mp3");
}

TEST(GameScreenFlow, PausingForTenSecondsKeepsTheClockButTheWaitingBallNoLongerScores) {
    RoundRig rig;
    rig.enterRound();
    throughCountdown(rig);
    ASSERT_TRUE(rig.playUntil([](int ball) { return isNumber(ball); }));
    const int seconds = rig.round().secondsShown();
    const int64_t left = rig.round().timeRemainingMs();
    const int64_t score = rig.round().score();
    const int multiplier = rig.round().multiplier();
    rig.clearSounds();
    rig.tapPause();
    EXPECT_EQ(rig.overlay(), "pausePopup");
    rig.advance(300);  // the dialog slides in
    EXPECT_TRUE(rig.shows("Quit to menu?"));
    EXPECT_EQ(count(rig.soundsPlayed(), kClick), 1);
    // Ten virtual seconds pass under the dialog. A clock that kept running would show ten seconds
    // less in the next check.
    rig.advance(10000);
    EXPECT_EQ(rig.round().secondsShown(), seconds);
    ASSERT_TRUE(rig.tapNamed("quitCross"));
    ASSERT_TRUE(rig.runUntil([&] { return rig.overlay().empty(); }, 600));
    EXPECT_EQ(rig.platform().scenes().flag("quitGame"), std::nullopt);
    // On resuming, the end is moved on by the length of the pause. The 40 ms allow for the frames
    // around the pause and the resume.
    EXPECT_NEAR(static_cast<double>(rig.round().endTimeMs() - rig.now()), static_cast<double>(left), 40);
    rig.answerRightly();
    // The ball's own start is not moved on by the pause, so the reaction is now over 10000 ms, far
    // past the 3000 that still score. The answer is nevertheless right and raises the multiplier.
    EXPECT_EQ(rig.round().score(), score);
    EXPECT_EQ(rig.round().multiplier(), multiplier + 1);
}

TEST(GameScreenFlow, QuittingFromThePauseGoesHomeWithoutASummary) {
    RoundRig rig;
    rig.enterRound();
    throughCountdown(rig);
    rig.answerRightly();
    rig.tapPause();
    ASSERT_EQ(rig.overlay(), "pausePopup");
    rig.advance(300);
    ASSERT_TRUE(rig.tapNamed("quitTick"));
    const int64_t chosen = rig.now();
    ASSERT_TRUE(rig.runUntil([&] { return rig.currentScene() == "homeScreen"; }, 1500));
    // Two stretches of 550 ms, so 1100 ms in all from the choice to the home screen.
    EXPECT_NEAR(static_cast<double>(rig.now() - chosen), 550 + 550, 60);
    // The summary (made at start-up) was never entered with a result.
    EXPECT_FALSE(rig.summaryParams().has_value());
    // No quit request may be left standing once the home screen is reached.
    EXPECT_EQ(rig.platform().scenes().flag("quitGame"), std::nullopt);
}

TEST(GameScreenFlow, TheBackKeyPausesDuringPlayAndResumesFromThePause) {
    RoundRig rig;
    rig.enterRound();
    throughCountdown(rig);
    rig.headless().back();
    EXPECT_EQ(rig.overlay(), "pausePopup");
    // The popup on top and the screen's own paused state are separate things and have to agree,
    // both here and after resuming.
    EXPECT_TRUE(rig.screen().paused());
    rig.headless().back();
    ASSERT_TRUE(rig.runUntil([&] { return rig.overlay().empty(); }, 600));
    EXPECT_FALSE(rig.screen().paused());
    EXPECT_EQ(rig.currentScene(), "gameScreen");
    // And it pauses again.
    rig.headless().back();
    // A third press has to open the dialog anew, which shows that resuming leaves nothing behind
    // that blocks the next pause.
    EXPECT_EQ(rig.overlay(), "pausePopup");
}

TEST(GameScreenFlow, KeysAnswerAndPauseLikeTheButtons) {
    RoundRig rig;
    rig.enterRound();
    throughCountdown(rig);
    for (int i = 0; i < 6; ++i) {
        ASSERT_TRUE(rig.waitForBall());
        const bool tick = rig.tickIsRight();
        const int multiplier = rig.round().multiplier();
        const bool clockBall = rig.round().ballType() == game::BallType::eExtraTime;
        // Even turns use the arrow keys and odd turns the letters: "right" and "x" tick, "left"
        // and "z" cross. Which of the two answers is tried depends on the ball in play.
        const std::string key = tick ? (i % 2 ? "x" : "right") : (i % 2 ? "z" : "left");
        rig.headless().key(key);
        // A clock ball answered rightly leaves the multiplier alone, so no rise is expected for
        // it.
        EXPECT_EQ(rig.round().multiplier(), multiplier + (clockBall ? 0 : 1)) << key;
        // The button's squeeze.
        const auto pressed = rig.headless().findNamed(tick ? "tickButton" : "crossButton");
        ASSERT_EQ(pressed.size(), 1u);
        // The scale is read straight after the key, while the button is still squeezed.
        EXPECT_LT(pressed[0].object->xScale, 1.0) << key;
    }
    ASSERT_TRUE(rig.waitForBall());
    rig.headless().key("p");
    EXPECT_EQ(rig.overlay(), "pausePopup");
    // Under the pause the answer keys do nothing.
    const int64_t score = rig.round().score();
    const int ball = rig.round().ballValue();
    rig.headless().key("right");
    // Both answers are tried, so one of them would have been right for whatever ball is waiting,
    // and a key that got through would change something.
    rig.headless().key("left");
    EXPECT_EQ(rig.round().score(), score);
    EXPECT_EQ(rig.round().ballValue(), ball);
}

/// Shown objects named `name` that stand in the card's cell (row, column): their centre is
/// nearer that cell's centre than any other cell's.
size_t shownInCell(RoundRig& rig, const std::string& name, game::BingoCard::RowColumn cell) {
    const engine::Point at = rig.screen().layout().cell(cell.row, cell.column);
    // A cell is 320 / 9, about 35.6 units wide, so a centre less than about 17.8 away on both axes
    // lies in this cell. The comparison is strict, so an object exactly on a border belongs to
    // neither neighbour.
    const double half = game::GameScreenLayout::kCellPitch / 2;
    size_t n = 0;
    for (const auto& seen : rig.headless().findNamed(name)) {
        const auto c = seen.centre();
        if (std::abs(c.x - at.x) < half && std::abs(c.y - at.y) < half) ++n;
    }
    return n;
}

TEST(GameScreenFlow, AMarkedNumberTurnsIntoASplatInItsOwnCell) {
    RoundRig rig;
    rig.enterRound();
    throughCountdown(rig);
    const auto& card = rig.round().card();
    // The ball must be on the card before its cell is looked up in the next step.
    ASSERT_TRUE(rig.playUntil([&](int ball) { return card.isOnCard(ball); }));
    const auto cell = card.getRowColumn(rig.round().ballValue());
    // Balls answered on the way here may have left splats already, so the test counts from this
    // number and not from zero.
    const size_t splats = shownNamed(rig, "cellSplat");
    EXPECT_EQ(shownInCell(rig, "cellSplat", cell), 0u);
    EXPECT_EQ(shownInCell(rig, "cellFigure", cell), 1u);
    EXPECT_EQ(shownInCell(rig, "cellNumber", cell), 1u);
    rig.tapTick();  // a frame passes with the tap
    rig.advance(150);
    // The cell changes when the ball lands, not when the button is tapped, so after 150 ms the
    // number still stands there.
    EXPECT_EQ(shownNamed(rig, "cellSplat"), splats);
    EXPECT_EQ(shownInCell(rig, "cellNumber", cell), 1u);
    rig.advance(50);
    EXPECT_EQ(shownNamed(rig, "cellSplat"), splats + 1);
    EXPECT_EQ(shownInCell(rig, "cellSplat", cell), 1u);
    EXPECT_EQ(shownInCell(rig, "cellFigure", cell), 0u);
    // The splat replaces both figure and number; either one left behind would show beneath it.
    EXPECT_EQ(shownInCell(rig, "cellNumber", cell), 0u);
}

TEST(GameScreenFlow, ARowCompleteSweepsParticlesAlongTheRow) {
    RoundRig rig;
    rig.enterRound();
    throughCountdown(rig);
    const auto& card = rig.round().card();
    // This stops at a ball that completes its row, for example with 4 of 5 marked and the fifth on
    // display. The test for being on the card comes first, so getRowColumn is asked just for
    // numbers that have a cell.
    ASSERT_TRUE(rig.playUntil([&](int ball) {
        return card.isOnCard(ball) && card.markedOff(card.getRowColumn(ball).row) == card.getNumbersPerRow() - 1;
    }));
    const int row = card.getRowColumn(rig.round().ballValue()).row;
    rig.clearSounds();
    rig.tapTick();
    // Nothing is heard at the tap: the row is celebrated once the ball has reached its cell, about
    // 200 ms later.
    EXPECT_EQ(count(rig.soundsPlayed(), kCompleteLine), 0);
    rig.advance(200);
    EXPECT_EQ(count(rig.soundsPlayed(), kCompleteLine), 1);
    auto emitters = rig.headless().findNamed("MyEmitter");
    ASSERT_EQ(emitters.size(), 1u);
    auto* emitter = dynamic_cast<engine::ParticleEmitter*>(emitters[0].object);
    ASSERT_NE(emitter, nullptr);
    EXPECT_TRUE(emitter->emitting());
    // The sweep runs along the row, so its height is that of any cell in it; column 0 is taken
    // here.
    EXPECT_NEAR(emitter->y, rig.screen().layout().cell(row, 0).y, 1e-9);
    rig.advance(600);
    // The sweep carries the emitter past the right edge, not just to the last cell.
    EXPECT_GT(emitter->x, rig.screen().layout().screen.rightX);
    EXPECT_GE(emitter->emittedCount(), 10u);
}

// Where the answered ball goes: every case follows the ball display from its rest in the
// centre, frame by frame, until it is gone (or, for a taken skull, while it stays).
TEST(GameScreenFlow, TheAnsweredBallLeavesForItsCellTheClockOrOffToTheRightAndATakenSkullStays) {
    enum class Exit { intoCell, toClock, rollsOff, stays };
    struct Case {
        const char* what;
        // Decides from the card and the ball's value whether the ball on display is the one this
        // case needs.
        std::function<bool(const game::BingoCard&, int)> ball;
        // True presses the tick, false the cross. Right and wrong answers are both listed, because
        // the way out depends on the ball and, for clock balls and skulls, on the button.
        bool tick;
        Exit exit;
    };
    // A cell away from the board's first column, middle column and middle row, so that a ball
    // sent to the wrong row or column, or to the board's centre, is seen.
    const auto onCard = [](const game::BingoCard& card, int ball) {
        // This guard has to come first, since a ball that is not on the card has no cell to look
        // up.
        if (!card.isOnCard(ball)) return false;
        const auto cell = card.getRowColumn(ball);
        return cell.row == 2 && cell.column != 0 && cell.column != 4;
    };
    const auto offCard = [](const game::BingoCard& card, int ball) {
        return isNumber(ball) && !card.isOnCard(ball);
    };
    const auto clockBall = [](const game::BingoCard&, int ball) {
        return ball >= 91 && ball <= 94;
    };
    const auto skull = [](const game::BingoCard&, int ball) { return ball >= 95; };
    const Case cases[] = {
        {"a number of the card, ticked", onCard, true, Exit::intoCell},
        {"a number of the card, crossed", onCard, false, Exit::intoCell},
        {"a number off the card, crossed", offCard, false, Exit::rollsOff},
        {"a number off the card, ticked", offCard, true, Exit::rollsOff},
        {"a clock ball, ticked", clockBall, true, Exit::toClock},
        {"a clock ball, crossed", clockBall, false, Exit::rollsOff},
        {"a skull, crossed", skull, false, Exit::rollsOff},
        {"a skull, ticked", skull, true, Exit::stays},
    };
    using Layout = game::GameScreenLayout;
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        RoundRig rig;
        rig.enterRound();
        throughCountdown(rig);
        const auto& card = rig.round().card();
        ASSERT_TRUE(rig.playUntil([&](int ball) { return c.ball(card, ball); }));
        const Layout& l = rig.screen().layout();
        const auto shown = rig.headless().findNamed("ballDisplay");
        ASSERT_EQ(shown.size(), 1u);
        // The object is held from before the answer and followed through its flight. It is reused
        // for later balls, which is why its place and size are checked again once it is gone.
        engine::DisplayObject* ball = shown[0].object;
        const engine::Point start{ball->x, ball->y};
        EXPECT_NEAR(start.x, l.centreX, 1e-6);
        EXPECT_NEAR(start.y, l.ball.y, 1e-6);
        engine::Point target = start;
        double targetScale = 1;
        switch (c.exit) {
            case Exit::intoCell: {
                const auto cell = card.getRowColumn(rig.round().ballValue());
                target = l.cell(cell.row, cell.column);
                // A ball flying to a cell or to the clock shrinks to a fifth of its size on the
                // way, so its scale can serve as a measure of progress.
                targetScale = 0.2;
                break;
            }
            case Exit::toClock:
                target = l.clockOnScreen();
                targetScale = 0.2;
                break;
            case Exit::rollsOff:
                // The target lies half a ball beyond the right edge, so the ball is wholly out of
                // sight when it arrives. Its y stays the same, as it rolls level.
                target.x = l.screen.rightX + Layout::kBallSize / 2;
                break;
            case Exit::stays:
                break;
        }
        // A ball that rolls turns once per circumference travelled, clockwise to the right.
        const double targetTurn =
            360 * (target.x - start.x) / (std::numbers::pi * Layout::kBallSize);

        const int64_t answered = rig.now();  // the tap's first frame answers
        if (c.tick)
            rig.tapTick();
        else
            rig.tapCross();
        double lastProgress = 0;
        int64_t goneAt = -1;
        // The 450 ms cover the whole way out but end before the next ball appears on the same
        // object, which would otherwise count as seen again.
        while (rig.now() - answered < 450) {
            if (!ball->isVisible) {
                // Just the first hidden frame is kept as the moment the ball went; later hidden
                // frames must not overwrite it.
                if (goneAt < 0) goneAt = rig.now() - answered;
                rig.frame();
                continue;
            }
            EXPECT_LT(goneAt, 0) << "seen again after it was gone";
            // How far along its way the ball is: from the scale when it shrinks, else from x.
            double progress = 0;
            if (targetScale != 1)
                progress = (1 - ball->xScale) / (1 - targetScale);
            else if (target.x != start.x)
                progress = (ball->x - start.x) / (target.x - start.x);
            // The ball must not move backwards; the tiny allowance is for rounding.
            EXPECT_GE(progress, lastProgress - 1e-9);
            EXPECT_LE(progress, 1 + 1e-9);
            lastProgress = progress;
            // Position, scale and turn move together along the straight way to the target
            // (the board may shake by up to 5 after a wrong answer).
            EXPECT_NEAR(ball->x, start.x + progress * (target.x - start.x), 6);
            // For a shrinking ball the progress comes from the scale, so these position checks are
            // independent of it. A scale of 0.6 on the way to 0.2 means 0.4 / 0.8 = 0.5, and the
            // ball must be halfway there.
            EXPECT_NEAR(ball->y, start.y + progress * (target.y - start.y), 6);
            EXPECT_NEAR(ball->xScale, 1 + progress * (targetScale - 1), 1e-6);
            // Just the rolling ball turns; one that flies to a cell or the clock stays upright.
            EXPECT_NEAR(ball->rotation, c.exit == Exit::rollsOff ? progress * targetTurn : 0, 0.5);
            rig.frame();
        }
        if (c.exit == Exit::stays) {
            // The taken skull stands where it was until the end message sends it down.
            EXPECT_LT(goneAt, 0);
            EXPECT_DOUBLE_EQ(ball->x, start.x);
            EXPECT_DOUBLE_EQ(ball->y, start.y);
            EXPECT_DOUBLE_EQ(ball->xScale, 1);
            EXPECT_TRUE(rig.round().roundOver());
            EXPECT_TRUE(rig.runUntil([&] { return ball->y > start.y + 20; }, 600));
        } else {
            // The last visible frame must be close to the target, so a ball that vanishes halfway
            // is caught even if the timing below is right.
            EXPECT_GT(lastProgress, 0.85);
            EXPECT_GE(goneAt, GameScreen::kLeaveMs);
            // Two frames of about 17 ms are allowed for the ball to be hidden after its time is
            // up.
            EXPECT_LE(goneAt, GameScreen::kLeaveMs + 34);
            // Once gone it is back at rest height and size for its next turn.
            EXPECT_DOUBLE_EQ(ball->y, l.ball.y);
            EXPECT_DOUBLE_EQ(ball->xScale, 1);
        }
    }
}

TEST(GameScreenLook, WithoutAdsTheBallButtonsAndCountdownStandHalfABannerLower) {
    struct Placed {
        double ball = 0, tick = 0, countdown = 0, pausePanel = 0;
    };
    // Plays a fresh round for one ad setting and collects the heights, so that the two runs differ
    // in nothing but the ads.
    auto placed = [](bool adsRemoved) {
        RoundRig rig({.adsRemoved = adsRemoved});
        rig.enterRound();
        rig.advance(1100);  // "Ready"
        Placed p;
        // This has to be read before the countdown ends, as the text goes with it. At 1100 ms
        // "Ready" has been up since about 1000, and "Set" follows at 2000.
        p.countdown = rig.headless().findText("Ready")->centre().y;
        throughCountdown(rig);
        p.ball = rig.screen().layout().ball.y;
        p.tick = rig.headless().findNamed("tickButton").at(0).centre().y;
        rig.tapPause();
        // The dialog slides in, so its height is read after it has come to rest.
        rig.advance(350);
        p.pausePanel = rig.headless().findText("Quit to menu?")->centre().y;
        return p;
    };
    const Placed withAds = placed(false), without = placed(true);
    EXPECT_NEAR(without.ball - withAds.ball, 25, 1e-6);
    EXPECT_NEAR(without.tick - withAds.tick, 25, 0.5);
    EXPECT_NEAR(without.countdown - withAds.countdown, 25, 0.5);
    // The dialog is raised to clear the banner only while ads are shown.
    EXPECT_NEAR(without.pausePanel - withAds.pausePanel, 25, 0.5);
    // The differences alone would still pass if both layouts were off by the same amount; this
    // pins one of them to a fixed height.
    EXPECT_NEAR(withAds.countdown, 340, 1);
}

TEST(GameScreenLook, EveryPieceIsOnTheVisibleScreenOfEachDevice) {
    for (const char* device : {"phone-320x480", "phone-640x1136", "tablet-768x1024"}) {
        SCOPED_TRACE(device);
        RoundRig rig({.device = device});
        // The extra life is needed for its icons: without them the search for "shield" below would
        // find nothing and fail.
        rig.enterRound({.extraLife = true});
        // The ball has to be at rest on the screen, because it is among the pieces searched for.
        throughCountdown(rig);
        const auto& m = rig.platform().metrics();
        for (const char* name : {"tickButton", "crossButton", "pauseButton", "multiplier", "clock", "score", "board",
                                 "shield", "ballDisplay"}) {
            const auto seen = rig.headless().findNamed(name);
            ASSERT_FALSE(seen.empty()) << name;
            // A name can match several objects, such as the two shields, and each must fit.
            for (const auto& s : seen) {
                EXPECT_GE(s.bounds.xMin, m.leftX - 0.5) << name;
                EXPECT_LE(s.bounds.xMax, m.rightX + 0.5) << name;
                EXPECT_GE(s.bounds.yMin, m.topY - 0.5) << name;
                EXPECT_LE(s.bounds.yMax, m.bottomY + 0.5) << name;
            }
        }
        // The buttons hug the side edges.
        EXPECT_NEAR(rig.headless().findNamed("crossButton")[0].bounds.xMin, m.leftX, 0.5);
        EXPECT_NEAR(rig.headless().findNamed("tickButton")[0].bounds.xMax, m.rightX, 0.5);
    }
}

TEST(GameScreenFlow, TheNextRoundStartsAfreshOnTheSameScreen) {
    RoundRig rig;
    rig.enterRound({.extraLife = true});
    throughCountdown(rig);
    // Play the card full, with one wrong answer on the way to lose a shield.
    ASSERT_TRUE(rig.playUntil([](int ball) { return isNumber(ball); }));
    answerWrongly(rig);
    // The condition is never true, so this plays on until the round ends by itself. The answer is
    // ignored and the finished card is checked instead.
    rig.playUntil([](int) { return false; });
    ASSERT_TRUE(rig.round().card().cardFinished());
    ASSERT_TRUE(rig.runUntil([&] { return rig.currentScene() == game::GameSummaryScreen::kName; }, 5000));
    // The total is taken before the next round is entered, since it is handed on as that round's
    // starting score.
    const int64_t total = rig.summaryParams()->finalScore;

    rig.enterRound({.level = 2, .startingScore = total});
    rig.advance(600);
    // Level 2 has 2 + 4 = 6 numbers a row, so 18 on three rows.
    EXPECT_EQ(shownNamed(rig, "cellFigure"), 18u);
    EXPECT_EQ(shownNamed(rig, "cellSplat"), 0u);
    // The extra life was not asked for this time, so the shield left over from the first round
    // must be gone too.
    EXPECT_EQ(shownNamed(rig, "shield"), 0u);
    EXPECT_EQ(shownNamed(rig, "ballDisplay"), 0u);
    EXPECT_TRUE(rig.shows("x1"));
    EXPECT_TRUE(rig.shows("90"));
    EXPECT_TRUE(rig.shows(game::TextUtil::scoreToCommaString(total)));
    // The end message of the first round must not stand over the new one.
    EXPECT_FALSE(rig.shows("Card Complete"));
    EXPECT_EQ(rig.overlay(), "gameCountdownPopup");
    throughCountdown(rig);
    EXPECT_EQ(rig.round().score(), total);
    EXPECT_EQ(rig.round().card().getNumbersPerRow(), 6);
    rig.answerRightly();
    // The answer is accepted and the round goes on, so the finished state of the first round has
    // not been carried over.
    EXPECT_FALSE(rig.round().roundOver());
}
