#include "game/popups/quitAppPopup.hpp"

#include "engine/app/platform.hpp"
#include "engine/core/log.hpp"
#include "engine/input/button.hpp"
#include "game/game.hpp"

namespace game {

namespace {

constexpr double kBoxY = 240;
constexpr double kBoxLeft = 160 - 319.0 / 2, kBoxRight = 160 + 319.0 / 2, kBoxBottom = kBoxY + 233.0 / 2;
constexpr double kButtonWidth = 118, kButtonHeight = 44;
// Each button 30 in from the dialog's side and bottom edges.
constexpr double kInset = 30;
constexpr double kButtonsY = kBoxBottom - kInset - kButtonHeight / 2;
constexpr double kTitleY = kBoxY - 95;

}  // namespace

QuitAppPopup::QuitAppPopup(Game& game)
    : Overlay(game, {.style = Style::dialog, .tintOpacity = 0.7, .raiseForAds = true}) {}

void QuitAppPopup::build() {
    engine::Resources& res = game().platform().resources();
    addSmallDialogBox(kBoxY);
    addTitle(game().getString("quitGame?"), kTitleY, 26);
    const auto button = [&](const char* file, std::function<void()> action) {
        return std::make_unique<engine::Button>(
            res, engine::ButtonOptions{.defaultFile = file,
                                       .width = kButtonWidth,
                                       .height = kButtonHeight,
                                       .onRelease = withFeedback(std::move(action))});
    };
    tick_ = place(button("assets/images/tickLong.png",
                         [this] {
                             if (closing()) return;
                             // No closing animation: the program ends.
                             engine::log("Quit game");
                             game().platform().requestExit();
                         }),
                  kBoxRight - kInset - kButtonWidth / 2, kButtonsY);
    tick_->name = "quitTick";
    cross_ = place(button("assets/images/crossLong.png", [this] { close(); }), kBoxLeft + kInset + kButtonWidth / 2,
                   kButtonsY);
    cross_->name = "quitCross";
}

void QuitAppPopup::prepare() { tick_->xScale = tick_->yScale = cross_->xScale = cross_->yScale = 1; }

Overlay::BackFunc QuitAppPopup::backFunction() {
    return [this] { close(); };
}

}  // namespace game
