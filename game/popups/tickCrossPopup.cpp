/*
 * Builds a two-button dialog from a subclass's layout and sends button releases, the confirm key
 * and the back key to the subclass's tick() and cross().
 */
#include "game/popups/tickCrossPopup.hpp"

#include "engine/app/platform.hpp"
#include "engine/input/button.hpp"
#include "game/game.hpp"

namespace game {

TickCrossPopup::TickCrossPopup(Game& game, Look look, Layout layout)
    : Overlay(game, look), layout_(std::move(layout)) {}

void TickCrossPopup::build() {
    addSmallDialogBox(layout_.boxY);
    addTitle(game().getString(layout_.titleKey), layout_.titleY, kTitleSize);
    auto& res = game().platform().resources();
    // The handler copies `action` because it runs long after this call has returned. Calling
    // through the member pointer is still a virtual call, so the subclass's override runs.
    const auto button = [&](const char* file, void (TickCrossPopup::*action)()) {
        return std::make_unique<engine::Button>(
            res, engine::ButtonOptions{.defaultFile = file,
                                       .width = kButtonWidth,
                                       .height = kButtonHeight,
                                       .onRelease = withFeedback([this, action] { (this->*action)(); })});
    };
    tick_ = place(button("assets/images/tickLong.png", &TickCrossPopup::tick), layout_.tickX, layout_.buttonsY);
    tick_->name = "quitTick";
    cross_ = place(button("assets/images/crossLong.png", &TickCrossPopup::cross), layout_.crossX, layout_.buttonsY);
    cross_->name = "quitCross";
}

// Needs build() to have run, as neither pointer is checked for null.
void TickCrossPopup::prepare() { tick_->xScale = tick_->yScale = cross_->xScale = cross_->yScale = 1; }

Overlay::BackFunc TickCrossPopup::confirmFunction() {
    return [this] {
        // The key does not go through the button's onRelease, so the feedback is given here,
        // before tick() acts.
        buttonFeedback(game(), *tick_);
        tick();
    };
}

Overlay::BackFunc TickCrossPopup::backFunction() {
    return [this] { cross(); };
}

}  // namespace game
