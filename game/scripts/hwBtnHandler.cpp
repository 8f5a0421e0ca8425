#include "game/scripts/hwBtnHandler.hpp"

namespace game {

HwBtnHandler::HwBtnHandler(engine::Keys& keys)
    : subscription_(keys.onKey([this](const engine::KeyEvent& e) { return onKeyEventFunc(e); })) {}

bool HwBtnHandler::onKeyEventFunc(const engine::KeyEvent& event) {
    if (event.keyName != "back") {
        if (event.phase != engine::KeyEvent::Phase::down) return false;
        KeyFunc fn = keyFunc_;  // a copy: what it calls may set another
        return fn && fn(event.keyName);
    }
    if (event.phase != engine::KeyEvent::Phase::up) return false;
    // Call a copy: the back function often sets the next one (closing an overlay hands the
    // key back to the scene beneath).
    if (BackFunc fn = backFunc_) fn();
    return true;
}

}  // namespace game
