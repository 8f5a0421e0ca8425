#pragma once
// The overlay "buyCoinsPopup", where the free-coin offers will be. This build has no offers
// yet: the overlay closes as soon as it is shown, leaving no outcome flag, so the screen that
// opened it carries on as after "No thanks".

#include "game/screens/screen.hpp"

namespace game {

class BuyCoinsPopup : public Screen {
public:
    static constexpr const char* kName = "buyCoinsPopup";

    explicit BuyCoinsPopup(Game& game) : Screen(game) {}

protected:
    void entered() override;
};

}  // namespace game
