#pragma once
// The hardware back key: whoever is in front (a screen, or the overlay over it) registers
// the one back function; the key's release calls it. From the moment this handler exists,
// the platform applies no back action of its own.

#include <functional>

#include "engine/core/subscription.hpp"
#include "engine/input/keys.hpp"

namespace game {

class HwBtnHandler {
public:
    using BackFunc = std::function<void()>;

    /// Starts handling every key event of `keys` (which must outlive this object).
    explicit HwBtnHandler(engine::Keys& keys);

    /// Makes `fn` the back function, replacing the previous one; an empty function clears it.
    void setBackFunc(BackFunc fn) { backFunc_ = std::move(fn); }
    bool hasBackFunc() const { return static_cast<bool>(backFunc_); }

    /// The release of "back" calls the back function (if any) and is reported handled either
    /// way; every other event, the back key's press included, is left to the platform.
    bool onKeyEventFunc(const engine::KeyEvent& event);

private:
    BackFunc backFunc_;
    engine::Subscription subscription_;
};

}  // namespace game
