#pragma once
// The hub of the game, for now a plain scene that start-up hands over to: the title over the
// turning background. The home screen with its table and controls replaces it.

#include "game/screens/screen.hpp"

namespace game {

class ShadowedText;

class HomeScreen : public Screen {
public:
    explicit HomeScreen(Game& game) : Screen(game) {}

protected:
    void created() override;
    void entered() override;

private:
    ShadowedText* title_ = nullptr;
};

}  // namespace game
