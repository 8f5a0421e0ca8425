/*
 * Gives scenes and overlays timers tied to their lifetime, one-shot overlay flags and a common
 * press response. Timers started through after() are kept as handles, so the destructor or
 * cancelTimers() can stop callbacks that would otherwise reach a dead screen. Button handlers
 * built by withFeedback() play the feedback first, then run their action.
 */
#include "game/screens/screen.hpp"

#include <algorithm>

#include "engine/app/platform.hpp"
#include "engine/input/button.hpp"
#include "game/game.hpp"
#include "game/gameScripts/playerDetails.hpp"
#include "game/gameScripts/soundManager.hpp"

namespace game {

Screen::~Screen() { cancelTimers(); }

void Screen::cancelTimers() {
    for (engine::TimerHandle& t : timers_) t.cancel();
    timers_.clear();
}

engine::TimerHandle Screen::after(int64_t ms, std::function<void()> fn) {
    // Handles of fired or cancelled timers are dropped here, so the list doesn't grow over a long
    // visit.
    std::erase_if(timers_, [](const engine::TimerHandle& t) { return !t.active(); });
    engine::TimerHandle handle = game_.platform().timers().after(ms, std::move(fn));
    timers_.push_back(handle);
    return handle;
}

bool Screen::adsShown() const {
    const PlayerDetails* profile = game_.playerDetails();
    // Without a profile the answer is false.
    return profile && !profile->adsRemoved;
}

void Screen::setBackFunc(std::function<void()> fn) { game_.setBackFunc(std::move(fn)); }

std::optional<bool> Screen::takeFlag(const std::string& name) {
    const std::optional<bool> value = scenes().flag(name);
    // Cleared after reading, so a later visit doesn't see the old outcome.
    scenes().clearFlag(name);
    return value;
}

void Screen::buttonFeedback(Game& game, engine::Button& button) {
    if (SoundManager* sounds = game.soundManager()) sounds->ButtonClick();
    // A second press within 200 ms would otherwise start from a half-squeezed button with older
    // tweens still pulling at it.
    engine::tween::cancelAll(&button);
    button.xScale = button.yScale = 1;
    engine::tween::to(&button, {.xScale = kPressScale, .yScale = kPressScale},
                      {.time = kPressMs, .easing = engine::ease::outExpo});
    engine::tween::to(&button, {.xScale = 1, .yScale = 1}, {.time = kPressMs, .delay = kPressMs});
}

std::function<void(engine::Button&)> Screen::withFeedback(Game& game, std::function<void()> action) {
    // The game is held by reference and must outlive the button.
    return [&game, action = std::move(action)](engine::Button& button) {
        buttonFeedback(game, button);
        if (action) action();
    };
}

}  // namespace game
