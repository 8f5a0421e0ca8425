#pragma once
// The base of the game's scenes and overlays: a scene of the engine's scene manager that
// knows the game it belongs to.

#include <functional>
#include <optional>
#include <string>
#include <vector>

#include "engine/core/timers.hpp"
#include "engine/scene/scene.hpp"

namespace engine {
class Button;
}

namespace game {

class Game;

class Screen : public engine::Scene {
public:
    static constexpr int kPressMs = 100;
    static constexpr double kPressScale = 0.95;

    explicit Screen(Game& game) : game_(game) {}
    /// Cancels the timers started through after().
    ~Screen() override;

    /// The feedback of every button press: the click sound, and the button squeezed to 0.95
    /// over 100 ms with out-expo and back to 1 over 100 ms starting 100 ms later.
    static void buttonFeedback(Game& game, engine::Button& button);
    /// A press handler that gives the feedback and then runs `action` at once.
    static std::function<void(engine::Button&)> withFeedback(Game& game, std::function<void()> action);

    /// A key pressed on a keyboard (not the back key) while this screen is in front: the
    /// overlay if one is up, else the scene. Answers true when the screen used it.
    virtual bool keyPressed(const std::string& keyName) {
        (void)keyName;
        return false;
    }

protected:
    Game& game() const { return game_; }
    /// A one-shot timer that belongs to this screen: it is cancelled when the screen goes.
    engine::TimerHandle after(int64_t ms, std::function<void()> fn);
    /// Cancels every timer started through after() that has not fired yet (for screens whose
    /// timers belong to one visit: they call it when entered and when left).
    void cancelTimers();
    /// Makes `fn` the back function (when the game handles the back key); empty clears it.
    void setBackFunc(std::function<void()> fn);
    /// withFeedback() for this screen's game.
    std::function<void(engine::Button&)> withFeedback(std::function<void()> action) const {
        return withFeedback(game_, std::move(action));
    }
    /// True while the banner is shown (a profile that has not bought the removal of ads).
    bool adsShown() const;
    /// Reads an overlay's outcome flag and clears it (absent when it was never set).
    std::optional<bool> takeFlag(const std::string& name);

private:
    Game& game_;
    std::vector<engine::TimerHandle> timers_;
};

}  // namespace game
