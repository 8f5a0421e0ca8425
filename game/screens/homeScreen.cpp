#include "game/screens/homeScreen.hpp"

#include "engine/app/metrics.hpp"
#include "game/game.hpp"
#include "game/screens/uiBuilder.hpp"

namespace game {

void HomeScreen::created() {
    title_ = view().insert(game().uiBuilder().BuildDropShadowText("Quillow Bingo", game().edition().londrinaSolid, 44));
    title_->x = engine::Metrics::kContentWidth / 2;
    title_->y = engine::Metrics::kContentHeight / 2;
}

void HomeScreen::entered() {
    // Nothing to go back to from the hub yet: the back key does nothing here.
    setBackFunc({});
}

}  // namespace game
