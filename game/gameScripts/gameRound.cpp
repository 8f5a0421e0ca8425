/*
 * Runs a round as a small state machine around one deadline, endTimeMs_, from which the time left
 * and the seconds shown are derived. The order is begin, deal, startPlay, then a cycle of
 * callNextBall, ballArrived and judge, with clockTick running alongside. Judging changes the
 * score, the card and the deadline but never ends the round: clockTick ends it on time, and
 * callNextBall ends it when the card is complete.
 */
#include "game/gameScripts/gameRound.hpp"

#include <algorithm>

#include "game/gameScripts/gameDetails.hpp"

namespace game {

RoundSetup RoundSetup::from(const GameDetails& details, int level, int64_t startingScore, bool extraTime,
                            bool extraLife, bool superBonus) {
    RoundSetup s;
    // A level of at least 1 means that deal asks for at least five numbers a row.
    s.level = std::max(1, level);
    s.startingScore = std::max<int64_t>(0, startingScore);
    s.roundLengthMs = extraTime ? details.roundLengthExtraMS : details.roundLengthMS;
    s.scoringWindowMs = superBonus ? details.bonusDurationExtraMS : details.bonusDurationMS;
    s.shields = extraLife ? GameRound::kExtraLifeShields : 0;
    s.clockPenaltyMs = details.incorrectClockPenalty;
    return s;
}

int GameRound::secondsFor(int64_t ms) {
    if (ms <= 0) return 0;
    // 1,499 ms shows 1 and 1,500 ms shows 2; below 500 ms the display is 0 although the round is
    // still running.
    return static_cast<int>((ms + 500) / 1000);
}

void GameRound::begin(const RoundSetup& setup) {
    setup_ = setup;
    score_ = setup.startingScore;
    displayedScore_ = score_;
    multiplier_ = 1;
    shields_ = setup.shields;
    endTimeMs_ = 0;
    timeRemainingMs_ = setup.roundLengthMs;
    secondsShown_ = secondsFor(timeRemainingMs_);
    ballValue_ = 0;
    ballType_ = BallType::eNumber;
    ballStartMs_ = 0;
    ballMoving_ = true;
    ballOnDisplay_ = false;
    // Held true until startPlay, so that clockTick and judge ignore calls made while the round is
    // being set up.
    roundOver_ = true;
    endReason_ = EndReason::none;
}

void GameRound::deal(uint64_t ballSeed, uint64_t cardSeed) {
    balls_.shuffle(ballSeed, kShufflePasses);
    // Needs the level stored by begin. Level 1 gives 5 numbers a row and level 5 gives 9; the card
    // cuts higher requests to 9.
    card_.generate(cardSeed, kShufflePasses, setup_.level + 4);
}

void GameRound::startPlay(int64_t nowMs) {
    endTimeMs_ = nowMs + setup_.roundLengthMs;
    timeRemainingMs_ = setup_.roundLengthMs;
    roundOver_ = false;
}

GameRound::Call GameRound::callNextBall(int64_t nowMs) {
    // The flag is still false on the first call, so the ball in slot 0 is played rather than
    // skipped.
    if (ballOnDisplay_) {
        balls_.popBall();
        ballOnDisplay_ = false;
    }
    Call call;
    if (card_.cardFinished()) {
        roundOver_ = true;
        endReason_ = EndReason::cardComplete;
        call.cardComplete = true;
        return call;
    }
    ballValue_ = balls_.getCurrentBall();
    ballType_ = balls_.getCurrentBallType();
    ballOnDisplay_ = true;
    ballMoving_ = true;
    ballStartMs_ = nowMs;
    call.value = ballValue_;
    call.type = ballType_;
    return call;
}

std::optional<GameRound::Judgement> GameRound::judge(Answer answer, int64_t nowMs) {
    if (!acceptsAnswers()) return std::nullopt;
    Judgement j;
    const bool tick = answer == Answer::tick;
    bool skullTaken = false;
    switch (ballType_) {
        case BallType::eNumber: {
            const bool onCard = card_.isOnCard(ballValue_);
            if (onCard) {
                // A number of the card is marked whichever button answered it, so the card
                // always fills before the draw can run out.
                const auto cell = card_.getRowColumn(ballValue_);
                card_.MarkOffRow(cell.row);
                j.mark = cell;
                j.exit = BallExit::toCell;
            } else {
                j.exit = BallExit::rollOff;
            }
            // Right in two cases: a tick for a number on the card, or a cross for one that is not.
            j.correct = onCard == tick;
            if (j.correct) {
                j.sound = onCard ? Sound::clearBall : Sound::rightAnswer;
                score(nowMs, j);
            } else {
                j.flash = true;
                penalty(nowMs, j);
            }
            break;
        }
        case BallType::eExtraTime:
            if (tick) {
                j.correct = true;
                // The deadline moves first, since recomputeTime derives the time left from it. The
                // multiplier stays as it is whether a clock ball is taken or refused.
                endTimeMs_ += kClockBallMs;
                recomputeTime(nowMs);
                j.sound = Sound::collectTime;
                j.exit = BallExit::toClock;
                j.clockPulse = true;
            } else {
                j.sound = Sound::wrongAnswer;
                j.flash = true;
                j.exit = BallExit::rollOff;
            }
            break;
        case BallType::eGameOver:
            if (tick) {
                skullTaken = true;
                // Pulling the deadline to now makes the next clockTick end the round with reason
                // time, the same path as a clock that ran out.
                endTimeMs_ = nowMs;
                timeRemainingMs_ = 0;
                j.sound = Sound::wrongAnswer;
                j.flash = true;
                j.exit = BallExit::stay;
            } else {
                j.correct = true;
                j.sound = Sound::rightAnswer;
                j.exit = BallExit::rollOff;
                score(nowMs, j);
            }
            break;
    }
    // Worked out last because a penalty may have moved the deadline: with 4,000 ms left, a 5,000
    // ms penalty puts it in the past and no ball follows.
    j.callNext = !skullTaken && nowMs < endTimeMs_;
    return j;
}

void GameRound::score(int64_t nowMs, Judgement& j) {
    const int64_t reaction = nowMs - ballStartMs_;
    if (reaction < setup_.scoringWindowMs) {
        // The faster the answer, the more points: 1,200 ms into a 3,000 ms window at multiplier 3
        // gives 1,800 * 3 = 5,400.
        j.points = (setup_.scoringWindowMs - reaction) * multiplier_;
        score_ += j.points;
    }
    // Raised after the points are counted, so it first helps the next answer; a correct answer
    // outside the window raises it too.
    ++multiplier_;
}

void GameRound::penalty(int64_t nowMs, Judgement& j) {
    j.vibrate = true;
    if (shields_ == 0) {
        j.sound = Sound::wrongAnswer;
        // Halves rounding up, so 5 becomes 3, 2 becomes 1, and 1 stays 1.
        multiplier_ = (multiplier_ + 1) / 2;
    } else {
        j.sound = Sound::lostShield;
        // The icons go from the right: the last shield left is the left-hand one.
        --shields_;
        j.shieldLost = shields_;
    }
    // Charged with or without a shield; a shield protects only the multiplier.
    endTimeMs_ -= setup_.clockPenaltyMs;
    recomputeTime(nowMs);
}

void GameRound::recomputeTime(int64_t nowMs) {
    // The deadline may already lie in the past, but the stored time stops at 0. resume builds the
    // new deadline from this value.
    timeRemainingMs_ = std::max<int64_t>(0, endTimeMs_ - nowMs);
    secondsShown_ = secondsFor(timeRemainingMs_);
}

bool GameRound::stepDisplayedScore() {
    if (displayedScore_ != score_) {
        const int64_t gap = score_ - displayedScore_;
        // Small gaps are closed in one step because integer halving would stall: from 99 towards
        // 100, (100 + 99) / 2 is 99 again.
        displayedScore_ = (gap < 10 && gap > -10) ? score_ : (score_ + displayedScore_) / 2;
    }
    return displayedScore_ != score_;
}

GameRound::Tick GameRound::clockTick(int64_t nowMs) {
    Tick t;
    if (roundOver_) return t;
    stepDisplayedScore();
    if (nowMs >= endTimeMs_) {
        displayedScore_ = score_;
        timeRemainingMs_ = 0;
        secondsShown_ = 0;
        roundOver_ = true;
        endReason_ = EndReason::time;
        t.timeUp = true;
        return t;
    }
    // Ticks come far more often than the second changes, so the old value is kept to shake once
    // per change.
    const int before = secondsShown_;
    recomputeTime(nowMs);
    if (secondsShown_ < 11 && secondsShown_ != before) {
        // 10 seconds gives level 0, which the sound manager keeps silent: a shake alone.
        t.shake = true;
        // Grows louder towards the end: 7 seconds gives 0.3, 1 second gives 0.9.
        t.tickLevel = 1.0 - secondsShown_ / 10.0;
    }
    return t;
}

}  // namespace game
