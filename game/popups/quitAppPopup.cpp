/*
 * Works out its button positions from the edges of the dialog box, and answers a tick by asking
 * the platform to exit and a cross by merely closing, with no outcome flag in either case.
 */
#include "game/popups/quitAppPopup.hpp"

#include "engine/app/platform.hpp"
#include "engine/core/log.hpp"
#include "game/game.hpp"

namespace game {

namespace {

constexpr double kBoxY = 240;
constexpr double kBoxLeft = 160 - 319.0 / 2, kBoxRight = 160 + 319.0 / 2, kBoxBottom = kBoxY + 233.0 / 2;
// Each button 30 in from the dialog's side and bottom edges.
constexpr double kInset = 30;
// The box ends at 240 + 116.5 = 356.5, so the buttons' lower edges are at 326.5.
constexpr double kButtonsY = kBoxBottom - kInset - TickCrossPopup::kButtonHeight / 2;
constexpr double kTitleY = UiBuilder::smallDialogTitleY(kBoxY);

}  // namespace

QuitAppPopup::QuitAppPopup(Game& game)
    : TickCrossPopup(game, {.style = Style::dialog, .tintOpacity = 0.7, .raiseForAds = true},
                     {.titleKey = "quitGame?",
                      .boxY = kBoxY,
                      .titleY = kTitleY,
                      .tickX = kBoxRight - kInset - kButtonWidth / 2,
                      .crossX = kBoxLeft + kInset + kButtonWidth / 2,
                      .buttonsY = kButtonsY}) {}

void QuitAppPopup::tick() {
    // The dialog stays visible while it slides away, and a late tick after the cross must not end
    // the program.
    if (closing()) return;
    // No closing animation: the program ends.
    engine::log("Quit game");
    game().platform().requestExit();
}

void QuitAppPopup::cross() { close(); }

}  // namespace game
