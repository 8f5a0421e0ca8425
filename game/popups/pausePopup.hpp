#pragma once
// The overlay "pausePopup": the round stands still while it is up and it asks whether to quit
// to the menu. The tick quits, the cross and the back key resume; the answer is left in the
// outcome flag "quitGame" for the game screen, which acts on it when the overlay has ended.

#include "game/popups/tickCrossPopup.hpp"

namespace game {

class PausePopup : public TickCrossPopup {
public:
    static constexpr const char* kName = "pausePopup";
    static constexpr const char* kQuitFlag = "quitGame";

    explicit PausePopup(Game& game);

protected:
    void build() override;
    void tick() override;
    void cross() override;
};

}  // namespace game
