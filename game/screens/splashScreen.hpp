#pragma once
// The first screen of a run: the game logo and the maker's notice while the clock sync with
// the backend runs. Nothing happens on it; start-up leaves it for the loading screen.

#include <memory>

#include "game/screens/screen.hpp"
#include "game/screens/startPicture.hpp"

namespace game {

class SplashScreen : public Screen {
public:
    explicit SplashScreen(Game& game) : Screen(game) {}
    const StartPicture* picture() const { return picture_.get(); }

protected:
    void created() override;
    void entered() override;

private:
    std::unique_ptr<StartPicture> picture_;
};

}  // namespace game
