#pragma once
// The hardware back key: whoever is in front (a screen, or the overlay over it) registers
// the one back function; the key's release calls it. From the moment this handler exists,
// the platform applies no back action of its own.
//
// Other keys (a desktop keyboard: Enter, Space, P, 1..3, ...) go, as they are pressed, to the
// key function, which the game points at whatever is in front.

#include <functional>
#include <string>
#include <string_view>

#include "engine/core/subscription.hpp"
#include "engine/input/keys.hpp"

namespace game {

class HwBtnHandler {
public:
    using BackFunc = std::function<void()>;
    /// Answers true when it used the key.
    using KeyFunc = std::function<bool(const std::string& keyName)>;

    /// Starts handling every key event of `keys` (which must outlive this object).
    explicit HwBtnHandler(engine::Keys& keys);

    /// Makes `fn` the back function, replacing the previous one; an empty function clears it.
    void setBackFunc(BackFunc fn) { backFunc_ = std::move(fn); }
    bool hasBackFunc() const { return static_cast<bool>(backFunc_); }
    /// Makes `fn` the function that hears every other key's press.
    void setKeyFunc(KeyFunc fn) { keyFunc_ = std::move(fn); }

    /// The release of "back" calls the back function (if any) and is reported handled either
    /// way; the press of any other key goes to the key function, handled when it says so;
    /// everything else, the back key's press included, is left to the platform.
    bool onKeyEventFunc(const engine::KeyEvent& event);

private:
    BackFunc backFunc_;
    KeyFunc keyFunc_;
    engine::Subscription subscription_;
};

}  // namespace game
