#pragma once
// Key events as the phone reports them: a key name and a phase. Escape and Backspace are the
// phone's hardware back key, named "back".

#include <functional>
#include <string>
#include <string_view>

#include "engine/core/subscription.hpp"

namespace engine {

/// Enter, the keypad's Enter and Space: the keys that take a dialog's tick or default button.
inline bool isConfirmKey(std::string_view keyName) {
    return keyName == "return" || keyName == "keypadenter" || keyName == "space";
}

struct KeyEvent {
    enum class Phase { down, up };
    /// "back", "a", "space", "return", "volumeUp", ... (lower-case SDL names otherwise).
    std::string keyName;
    Phase phase = Phase::down;
};

class Keys {
public:
    /// Answer true when the handler dealt with the key, so the platform does nothing more.
    using Handler = std::function<bool(const KeyEvent&)>;

    /// Calls `handler` for every key event while the subscription lives.
    [[nodiscard]] Subscription onKey(Handler handler) { return handlers_.add(std::move(handler)); }
    /// Offers the event to every handler in order of subscription until one takes it;
    /// answers whether one did.
    bool dispatch(const KeyEvent& e) {
        return handlers_.visitUntil([&](const Handler& h) { return h(e); });
    }
    size_t handlerCount() const { return handlers_.size(); }

private:
    HandlerList<Handler> handlers_;
};

}  // namespace engine
