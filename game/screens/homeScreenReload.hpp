#pragma once
// An empty scene that leads straight back to the home screen, which goes through it to
// rebuild itself.

#include "game/screens/screen.hpp"

namespace game {

class HomeScreenReload : public Screen {
public:
    explicit HomeScreenReload(Game& game) : Screen(game) {}

protected:
    void entered() override { scenes().gotoScene("homeScreen"); }
};

}  // namespace game
