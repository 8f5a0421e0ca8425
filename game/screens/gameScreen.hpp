#pragma once
// The scene "gameScreen": one round of the bingo. It deals the draw and the card, opens with
// the countdown overlay, calls the balls one at a time against the clock, judges the tick and
// cross answers (GameRound holds the rules), and shows it all: the top bar with multiplier,
// shields, clock and score; the card; the two ball displays taking turns; splats, row
// particles, the red edge flash and shakes; the end message. The result goes to
// "gameSummaryScreen"; quitting from the pause overlay goes to "homeScreen".
//
// Keys on the desktop: left arrow or Z answers with the cross, right arrow or X with the tick,
// P pauses; they reach the same handlers as the buttons. On a device with a keyboard the
// first round of a launch shows them once, beside the buttons they stand for.

#include <any>
#include <array>
#include <cstdint>
#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "engine/core/easing.hpp"
#include "engine/core/subscription.hpp"
#include "engine/core/timers.hpp"
#include "engine/core/tween.hpp"
#include "game/gameScripts/gameRound.hpp"
#include "game/screens/gameScreenLayout.hpp"
#include "game/screens/screen.hpp"

namespace engine {
class BitmapFonts;
class BitmapText;
class Button;
class Group;
class Image;
class ParticleEmitter;
class Platform;
class Random;
class Rect;
}  // namespace engine

namespace game {

class ShadowedText;
class SoundManager;

/// What the bonus screen sends the round with.
struct GameScreenParams {
    /// 1 or more; the card gets level + 4 numbers a row.
    int level = 1;
    /// The score the round starts from (the previous total after a completed card).
    int64_t startingScore = 0;
    /// The power-ups: the longer round, two shields, the longer scoring window.
    bool extraTime = false;
    bool extraLife = false;
    bool superBonus = false;
};

/// The board's shake: an easing that answers start + j x (1 - t / T), j a fresh whole number
/// from -5 to 5 drawn from `random` at every call (each axis, each frame), so the jitter dies
/// away linearly and ends exactly where it began.
engine::Easing shakeEasing(engine::Random& random);

class GameScreen : public Screen {
public:
    /// The key hints of the first round on a keyboard (named "keyHints"); nullptr on a phone.
    engine::Group* keyHints() const { return keyHints_; }
    static constexpr int kKeyHintFadeMs = 300;
    static constexpr const char* kName = "gameScreen";
    /// The clock ticks 30 times a second (the timer's period in whole milliseconds).
    static constexpr int64_t kClockTickMs = 1000 / 30;
    static constexpr double kRollInMs = 300, kLeaveMs = 200;
    static constexpr int64_t kMarkDelayMs = 200;
    static constexpr double kEntranceMs = 500, kExitMs = 500;
    static constexpr int64_t kSceneChangeMs = 550;
    static constexpr int64_t kEndMessageDelayMs = 500;
    static constexpr double kEndMessageMs = 500;
    static constexpr int64_t kGameOverWaitMs = 4500, kCardCompleteWaitMs = 2500;
    static constexpr double kFlashMs = 250, kWrongShakeMs = 250, kTimeShakeMs = 200;

    /// The round screen of `game` (its modules of start-up step B3 must exist).
    explicit GameScreen(Game& game);
    ~GameScreen() override;

    /// The round's rules and state (for the summary's hand-over, tests and tools).
    const GameRound& round() const { return round_; }
    const GameScreenLayout& layout() const { return layout_; }
    /// True between the pause and the end of the pause overlay.
    bool paused() const { return paused_; }

    /// The answer handlers the buttons and the keys reach.
    void pressTick() { answer(GameRound::Answer::tick); }
    void pressCross() { answer(GameRound::Answer::cross); }
    /// The pause button's handler (with its press feedback and click).
    void pressPause();

protected:
    void created() override;
    void entered() override;
    void left() override;
    void overlayEnded(const std::string& overlay) override;


private:
    struct Cell {
        engine::Image* figure = nullptr;
        engine::Image* splat = nullptr;
        engine::BitmapText* number = nullptr;
    };
    struct BallDisplay {
        engine::Group* group = nullptr;
        engine::BitmapText* number = nullptr;
        /// The icons of balls 91 to 98, by value - 91.
        std::array<engine::Image*, 8> icons{};
        /// The ball it shows (0 when free).
        int value = 0;
    };

    void buildTopBar();
    void buildBoard();
    void buildEmitter();
    void buildBallDisplays();
    void buildButtons();
    void buildFlash();
    void buildKeyHints();
    static std::string withArrows(std::string text);
    void showKeyHints();
    void hideKeyHints();
    void placeEverything();
    void resetDisplays();
    void showCard();
    void runEntrance();

    void startPlay();
    void callNextBall();
    void rollIn(BallDisplay& d, int value);
    void sendAway(BallDisplay& d, GameRound::BallExit exit, std::optional<BingoCard::RowColumn> cell);
    void answer(GameRound::Answer a);
    void onClockTick();
    void startClock();
    void stopClock();
    void markCell(BingoCard::RowColumn cell);
    void sweepRow(int row);
    void wrongAnswerFlash();
    void shakeBoard(double ms);
    void pulseClock();
    void pressFeedback(engine::DisplayObject& button);
    void pause();
    void endByTime();
    void endByCard();
    void showEndMessage(const std::string& key, int64_t waitMs);
    void leave(const std::string& scene, std::any params);
    void updateMultiplier();
    void updateClock();
    void updateScore();
    void updateShields();
    bool playing() const;
    double rollAngle(double distance) const;
    engine::Platform& platform() const;
    SoundManager& sounds() const;
    bool adsRemoved() const;

    GameRound round_;
    GameScreenLayout layout_;
    GameScreenParams params_;

    engine::Group* topBar_ = nullptr;
    ShadowedText* multiplierText_ = nullptr;
    std::array<engine::Image*, 2> shieldIcons_{};
    engine::Button* pauseButton_ = nullptr;
    ShadowedText* clockText_ = nullptr;
    engine::Image* clockBorder_ = nullptr;
    engine::Image* scoreBg_ = nullptr;
    engine::BitmapText* scoreText_ = nullptr;
    engine::Image* leftQuillow_ = nullptr;
    engine::Image* rightQuillow_ = nullptr;

    engine::Group* board_ = nullptr;
    std::array<std::array<Cell, BingoCard::kNumColumns>, BingoCard::kNumRows> cells_{};

    engine::ParticleEmitter* emitter_ = nullptr;
    std::array<BallDisplay, 2> displays_{};
    /// The display of the ball in play, or -1.
    int inPlay_ = -1;
    ShadowedText* endMessage_ = nullptr;
    engine::Button* tickButton_ = nullptr;
    engine::Button* crossButton_ = nullptr;
    engine::Group* flash_ = nullptr;
    std::array<engine::Rect*, 4> flashBars_{};

    // What the last answer asked of the ball in play: where it goes when the next is called.
    GameRound::BallExit pendingExit_ = GameRound::BallExit::rollOff;
    std::optional<BingoCard::RowColumn> pendingCell_;

    engine::TimerHandle clockTimer_;
    /// Steps the score on display after a completed card has stopped the clock.
    engine::TimerHandle scoreTimer_;
    engine::TweenHandle shake_;
    engine::Subscription keys_;
    bool paused_ = false;
    engine::Group* keyHints_ = nullptr;
    std::array<engine::Group*, 3> keyHint_{};  // cross, tick, pause
    bool keyHintsShown_ = false;
    bool leaving_ = false;
};

}  // namespace game
