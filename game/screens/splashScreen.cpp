/*
 * Builds the start picture on creation and places it again on each entry.
 */
#include "game/screens/splashScreen.hpp"

namespace game {

void SplashScreen::created() { picture_ = std::make_unique<StartPicture>(game(), view()); }

void SplashScreen::entered() { picture_->place(); }

}  // namespace game
