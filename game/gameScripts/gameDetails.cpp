#include "game/gameScripts/gameDetails.hpp"

#include <cstdint>
#include <optional>
#include <string>

#include "engine/core/log.hpp"
#include "game/scripts/wholeNumber.hpp"

namespace game {

namespace {

struct Tunable {
    const char* name;
    int GameDetails::*field;
    int lowest;
    int highest;
};

// What the backend may set, within what a round can be played with: a round of at least ten
// seconds and at most ten minutes, a scoring window of half a second to a minute, and bonuses
// that are never negative and leave a game's total far from overflowing.
constexpr int kMostPoints = 10'000'000;
constexpr Tunable kTunables[] = {
    {"timeBonusPerSecond", &GameDetails::timeBonusPerSecond, 0, kMostPoints},
    {"completedRowBonus", &GameDetails::completedRowBonus, 0, kMostPoints},
    {"completedCardBonus", &GameDetails::completedCardBonus, 0, kMostPoints},
    {"roundLengthMS", &GameDetails::roundLengthMS, GameDetails::kShortestRoundMS, GameDetails::kLongestRoundMS},
    {"roundLengthExtraMS", &GameDetails::roundLengthExtraMS, GameDetails::kShortestRoundMS,
     GameDetails::kLongestRoundMS},
    {"bonusDurationMS", &GameDetails::bonusDurationMS, GameDetails::kShortestWindowMS, GameDetails::kLongestWindowMS},
    {"bonusDurationExtraMS", &GameDetails::bonusDurationExtraMS, GameDetails::kShortestWindowMS,
     GameDetails::kLongestWindowMS},
};

}  // namespace

void GameDetails::setFromResponse(const engine::Json& gameSettings) {
    if (!gameSettings.is_array() || gameSettings.empty() || !gameSettings.front().is_object()) {
        return;
    }
    const engine::Json& settings = gameSettings.front();
    std::string kept;
    for (const Tunable& tunable : kTunables) {
        const auto it = settings.find(tunable.name);
        if (it == settings.end()) continue;
        const std::optional<int64_t> number = wholeNumberOf(*it);
        if (number && *number >= tunable.lowest && *number <= tunable.highest) {
            this->*tunable.field = static_cast<int>(*number);
        } else {
            kept += (kept.empty() ? "" : ", ") + std::string(tunable.name);
        }
    }
    if (!kept.empty()) engine::log("Game settings out of range or not numbers, kept the current values: " + kept);
}

}  // namespace game
