#pragma once
// The scene "gameSummaryScreen": follows every round played to its end. On entry it works out
// the round's bonuses and total once, pays the coins and records the score (the profile's
// weekly best, the local table of ten); then it counts the bonuses into the score on a
// dialog, row by row, with the count-up sound. Its one button leads on: NEXT LEVEL to the
// bonus screen for the next level after a completed card, CONTINUE to the home screen
// otherwise; before leaving the profile may have an ad or a request to put to the player.

#include <array>
#include <cstdint>
#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "engine/core/timers.hpp"
#include "game/gameScripts/playerDetails.hpp"
#include "game/screens/bonusScreen.hpp"
#include "game/screens/screen.hpp"
#include "game/screens/uiBuilder.hpp"

namespace engine {
class Button;
class Group;
class Image;
class Rect;
class Text;
}  // namespace engine

namespace game {

class Balls;
class BingoCard;
struct Edition;
class GameDetails;
class ShadowedText;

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

/// What a round earns, worked out once when the summary is entered.
struct SummaryResults {
    int completedRows = 0;
    bool cardComplete = false;
    int64_t timeBonus = 0;
    int64_t rowBonus = 0;
    int64_t cardBonus = 0;
    int64_t coinsAwarded = 0;
    int64_t total = 0;

    /// The bonuses and coins of `round` under the tuning values and the edition's coin
    /// tunables. A complete card with no time left counts as not complete, with two rows: it
    /// was finished by a wrong answer whose penalty emptied the clock, which ends the round by
    /// time. Negative scores or times count as 0.
    static SummaryResults of(const GameSummaryParams& round, const GameDetails& tuning, const Edition& edition);
};

class GameSummaryScreen : public Screen {
public:
    static constexpr const char* kName = "gameSummaryScreen";
    static constexpr const char* kNewHighScore = "newHighScore";
    static constexpr const char* kRateOrLike = "rateOrLike";

    /// A keyboard: Enter or Space presses the button that leads on.
    bool keyPressed(const std::string& keyName) override;

    /// The tally's stages, in order; none is ever skipped.
    enum class Stage { waiting, timeBonus, rowBonus, cardBonus, coins, finished };
    /// The five rows of the dialog, top to bottom.
    enum Row { kScoreRow = 0, kTimeRow, kRowsRow, kCardRow, kCoinsRow, kRowCount };

    static constexpr int64_t kTallyStartMs = 800;
    static constexpr int64_t kStageGapMs = 500;
    /// The count-up runs 30 ticks a second (the timer's period in whole milliseconds).
    static constexpr int64_t kCountUpTickMs = 1000 / 30;
    /// Below this gap the count-up lands on its target.
    static constexpr int64_t kLandingGap = 10;
    static constexpr double kEntryMs = 300;
    static constexpr double kBackdropOpacity = 0.4;
    static constexpr double kButtonFadeMs = 500;
    static constexpr double kLeaveMs = 500;
    static constexpr int64_t kSceneChangeMs = 550;
    static constexpr double kAdRaise = 25;

    explicit GameSummaryScreen(Game& game);
    ~GameSummaryScreen() override;

    const SummaryResults& results() const { return results_; }
    bool newHighScore() const { return newHighScore_; }
    /// The total's place in the local table (1..10, or 11 when not placed).
    int localPosition() const { return localPosition_; }
    Stage stage() const { return stage_; }
    /// The score the score row shows now.
    int64_t shownScore() const { return shownScore_; }
    /// Where the button leads: "bonusScreen" (with params) after a completed card, else
    /// "homeScreen".
    const std::string& destination() const { return destination_; }
    const BonusScreenParams& nextLevel() const { return nextLevel_; }
    /// What the value of `row` shows now ("" while blank).
    std::string rowValue(Row row) const;

    /// The button's action (CONTINUE and NEXT LEVEL share it); ignored until the tally is
    /// finished and after the first press.
    void pressButton();

protected:
    void created() override;
    void entered() override;
    void left() override;
    void overlayEnded(const std::string& overlay) override;

private:
    void workOutResults(const GameSummaryParams& round);
    void showDialog();
    void startStage(Stage stage);
    void bonusStage(Row row, int64_t amount, Stage next);
    void countUpTick(Row row, Stage next);
    void coinsStage();
    void finish();
    void leave();
    void stopCountUp();
    void setRow(Row row, const std::string& value);

    // The services around the summary: analytics, the full-screen ad, the rate-or-like request.
    void logAnalyticsEvent(const std::string& name);
    void cacheFullScreenAd();
    void showFullScreenAd();
    void putRequest(PlayerDetails::Pester request);

    SummaryResults results_;
    bool newHighScore_ = false;
    int localPosition_ = 11;
    std::string destination_ = "homeScreen";
    BonusScreenParams nextLevel_;
    int64_t finalScore_ = 0;

    // The tally.
    Stage stage_ = Stage::waiting;
    int64_t shownScore_ = 0;
    int64_t target_ = 0;
    engine::TimerHandle countUp_;
    /// The count-up channel while the loop sound may be playing.
    std::optional<int> countUpChannel_;
    bool pressed_ = false;
    bool leaving_ = false;
    /// A full-screen ad was asked for and has not answered yet.
    bool waitingForAd_ = false;
    // Tells a late ad answer whether the screen is still there.
    std::shared_ptr<bool> alive_ = std::make_shared<bool>(true);

    engine::Rect* backdrop_ = nullptr;
    engine::Group* dialog_ = nullptr;
    ShadowedText* title_ = nullptr;
    std::array<engine::Text*, kRowCount> rowTitles_{};
    std::array<engine::Text*, kRowCount> rowValues_{};
    engine::Button* continueButton_ = nullptr;
    engine::Button* nextLevelButton_ = nullptr;
    PanelPlacement placement_;
};

}  // namespace game
