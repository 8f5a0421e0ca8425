#include "game/popups/buyCoinsPopup.hpp"

#include "engine/core/log.hpp"
#include "engine/scene/scene_manager.hpp"

namespace game {

void BuyCoinsPopup::entered() {
    engine::log("buyCoinsPopup: no coin offers in this build");
    setBackFunc({});
    scenes().hideOverlay();
}

}  // namespace game
