#include "game/screens/loadingScreen.hpp"

#include "engine/app/platform.hpp"
#include "engine/core/log.hpp"
#include "game/game.hpp"
#include "game/gameScripts/playerDetails.hpp"

namespace game {

void LoadingScreen::created() { picture_ = std::make_unique<StartPicture>(game(), view()); }

void LoadingScreen::entered() {
    leaving_ = false;
    picture_->place();
    after(kFirstWaitMs, [this] { afterFirstWait(); });
}

void LoadingScreen::afterFirstWait() {
    const PlayerDetails* profile = game().playerDetails();
    if (profile && profile->usingFacebook) {
        if (scenes().isRegistered(kConnectOverlay)) {
            scenes().showOverlay(kConnectOverlay);
            return;  // overlayEnded() goes on
        }
        // Without the connect overlay in this build there is nothing to wait for.
        engine::log(std::string("No ") + kConnectOverlay + " to reconnect with: going on");
    }
    leave();
}

void LoadingScreen::overlayEnded(const std::string& overlay) {
    // Whatever the connect overlay achieved, the home screen follows.
    if (overlay == kConnectOverlay) leave();
}

void LoadingScreen::leave() {
    if (leaving_) return;
    leaving_ = true;
    picture_->slideAway();
    after(kLeaveAfterMs, [this] { scenes().gotoScene("homeScreen"); });
}

void LoadingScreen::left() { game().startBackground(); }

}  // namespace game
