#pragma once
// The overlay "quitAppPopup", opened by the back key on the home screen: the tick ends the
// program at once (the platform sends the exit event and closes the window); the cross and
// the back key slide the dialog away and return to the home screen.

#include "game/popups/tickCrossPopup.hpp"

namespace game {

class QuitAppPopup : public TickCrossPopup {
public:
    static constexpr const char* kName = "quitAppPopup";

    explicit QuitAppPopup(Game& game);

protected:
    void tick() override;
    void cross() override;
};

}  // namespace game
