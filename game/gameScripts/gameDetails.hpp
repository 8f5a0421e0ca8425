#pragma once
// The round's tuning values (whole numbers, times in milliseconds). All but the clock penalty
// can be replaced by the backend; the round reads its lengths and windows when it starts, so
// new values count from the next round.

#include "engine/system/json.hpp"

namespace game {

class GameDetails {
public:
    /// The backend's round lengths are taken within these (milliseconds)...
    static constexpr int kShortestRoundMS = 10'000;
    static constexpr int kLongestRoundMS = 600'000;
    /// ...and its scoring windows within these.
    static constexpr int kShortestWindowMS = 500;
    static constexpr int kLongestWindowMS = 60'000;

    /// Points per second left on the clock when a round ends.
    int timeBonusPerSecond = 5000;
    /// Points per completed row.
    int completedRowBonus = 200000;
    /// Points for a completed card.
    int completedCardBonus = 600000;
    /// Length of a round.
    int roundLengthMS = 90000;
    /// Length of a round with the extra-time power-up.
    int roundLengthExtraMS = 100000;
    /// Window in which a correct answer scores.
    int bonusDurationMS = 3000;
    /// That window with the score-bonus power-up.
    int bonusDurationExtraMS = 5000;
    /// Time taken off the clock for a wrong answer; never replaced by the backend.
    int incorrectClockPenalty = 5000;

    /// Takes the `gameSettings` list of the backend's user record and sets the seven
    /// replaceable fields from its first element. A field may come as a number or as a
    /// numeric text (fractions rounded down). One that is missing keeps its value; so does one
    /// that is not numeric or lies outside what a round can be played with (lengths and
    /// windows above, bonuses 0 to 10,000,000), and those are named in one log line. Anything
    /// but a list whose first element is an object changes nothing.
    void setFromResponse(const engine::Json& gameSettings);
};

}  // namespace game
