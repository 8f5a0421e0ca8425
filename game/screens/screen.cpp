#include "game/screens/screen.hpp"

#include <algorithm>

#include "engine/app/platform.hpp"
#include "game/game.hpp"

namespace game {

Screen::~Screen() {
    for (engine::TimerHandle& t : timers_) t.cancel();
}

engine::TimerHandle Screen::after(int64_t ms, std::function<void()> fn) {
    std::erase_if(timers_, [](const engine::TimerHandle& t) { return !t.active(); });
    engine::TimerHandle handle = game_.platform().timers().after(ms, std::move(fn));
    timers_.push_back(handle);
    return handle;
}

void Screen::setBackFunc(std::function<void()> fn) { game_.setBackFunc(std::move(fn)); }

}  // namespace game
