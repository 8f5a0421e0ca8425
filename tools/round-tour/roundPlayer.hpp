#pragma once
// Plays the game's round headless for the tools (screenshots, benchmark): the whole game on a
// headless platform of a chosen device, started up to the home screen (no backend), sent into
// a round and answered the way a quick, careful player would, with real taps.

#include <cstdint>
#include <filesystem>
#include <functional>
#include <memory>
#include <optional>
#include <string>

#include "engine/app/headless.hpp"
#include "engine/system/device.hpp"
#include "game/screens/gameScreen.hpp"

namespace game {
class Game;
}

namespace roundtools {

/// The profile `name` from the source tree's devices/ (English), or nothing with a log line.
std::optional<engine::DeviceProfile> deviceNamed(const std::string& name);

class RoundPlayer {
public:
    /// Screenshots with relative names go under `screenshotDir`.
    RoundPlayer(const engine::DeviceProfile& device, const std::filesystem::path& screenshotDir = ".");
    ~RoundPlayer();

    engine::Headless& headless() { return *headless_; }
    engine::Platform& platform() { return headless_->platform(); }
    game::Game& game() { return *game_; }

    /// Start-up up to the home screen; false when it is not reached in 10 s of virtual time.
    bool toHome();
    /// Goes into a round with `params` and steps one frame.
    void enterRound(const game::GameScreenParams& params);
    game::GameScreen& screen();
    const game::GameRound& round() { return screen().round(); }

    /// Steps frames until `done` holds or `maxMs` have passed; true when it holds.
    bool runUntil(const std::function<bool()>& done, int64_t maxMs);
    /// Until the ball in play has rolled in; false when the round is over first.
    bool waitForBall(int64_t maxMs = 2000);
    /// Taps the right (or the wrong) answer to the ball in play.
    void answerRightly();
    void answerWrongly();
    /// Answers every ball rightly, waiting `thinkMs` after each arrival, until `stop` holds
    /// for the ball that has just rolled in; false when the round ends or time runs out.
    bool playUntil(const std::function<bool()>& stop, int64_t thinkMs = 0, int64_t maxMs = 120000);

    /// Taps the shown object named `name` (the first found), if any.
    void tap(const std::string& name);

private:
    std::unique_ptr<engine::Headless> headless_;
    game::Game* game_ = nullptr;
};

}  // namespace roundtools
