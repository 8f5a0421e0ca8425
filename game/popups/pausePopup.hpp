#pragma once
// The overlay "pausePopup": the round stands still while it is up and it asks whether to quit
// to the menu. The tick quits, the cross and the back key resume; the answer is left in the
// outcome flag "quitGame" for the game screen, which acts on it when the overlay has ended.
// On a keyboard, P (which paused the round) resumes too, and Enter or Space is the tick.

#include "game/popups/tickCrossPopup.hpp"

namespace game {

class PausePopup : public TickCrossPopup {
public:
    static constexpr const char* kName = "pausePopup";
    static constexpr const char* kQuitFlag = "quitGame";

    explicit PausePopup(Game& game);

    bool keyPressed(const std::string& keyName) override;

protected:
    void build() override;
    void tick() override;
    void cross() override;
};

}  // namespace game
