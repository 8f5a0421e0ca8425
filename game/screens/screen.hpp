#pragma once
// The base of the game's scenes and overlays: a scene of the engine's scene manager that
// knows the game it belongs to.

#include <functional>
#include <vector>

#include "engine/core/timers.hpp"
#include "engine/scene/scene.hpp"

namespace game {

class Game;

class Screen : public engine::Scene {
public:
    explicit Screen(Game& game) : game_(game) {}
    /// Cancels the timers started through after().
    ~Screen() override;

protected:
    Game& game() const { return game_; }
    /// A one-shot timer that belongs to this screen: it is cancelled when the screen goes.
    engine::TimerHandle after(int64_t ms, std::function<void()> fn);
    /// Makes `fn` the back function (when the game handles the back key); empty clears it.
    void setBackFunc(std::function<void()> fn);

private:
    Game& game_;
    std::vector<engine::TimerHandle> timers_;
};

}  // namespace game
