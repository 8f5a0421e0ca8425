#pragma once
// The scene "gameSummaryScreen", as far as the round needs it: it receives the round's result
// and shows it as plain text, and a tap (or the back key) returns to the home screen. The
// summary proper (bonuses, coins, count-up, next level) replaces the body of this scene and
// keeps its parameters.

#include <cstdint>
#include <string>
#include <vector>

#include "game/screens/screen.hpp"

namespace engine {
class Text;
}  // namespace engine

namespace game {

class Balls;
class BingoCard;

/// The result of a round, as the game screen hands it on.
struct GameSummaryParams {
    /// The score at the end of the round, before any bonus.
    int64_t finalScore = 0;
    /// Time left in milliseconds as last computed: 0 after the clock ran out or a skull was
    /// taken; the time left when the card was completed.
    int64_t timeRemaining = 0;
    /// The round's draw and card (owned by the game screen, which lives for the whole run;
    /// the next round deals over them).
    const Balls* balls = nullptr;
    const BingoCard* bingoCard = nullptr;
    int level = 1;
};

class GameSummaryScreen : public Screen {
public:
    static constexpr const char* kName = "gameSummaryScreen";

    explicit GameSummaryScreen(Game& game) : Screen(game) {}

    /// The lines shown for a result.
    static std::vector<std::string> linesFor(const GameSummaryParams& result);

protected:
    void created() override;
    void entered() override;

private:
    void goHome();

    std::vector<engine::Text*> lines_;
    bool leaving_ = false;
};

}  // namespace game
