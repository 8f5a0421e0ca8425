/*
 * Puts a yes or no question on the layout of TickCrossPopup and turns both answers into one
 * outcome flag, true or false, before closing.
 */
#include "game/popups/pausePopup.hpp"

namespace game {

namespace {

constexpr double kBoxY = 240;
constexpr double kTitleY = UiBuilder::smallDialogTitleY(kBoxY);
// Gives y 302, with the cross at x 88 and the tick at x 232.
constexpr double kButtonsY = kBoxY + 62;
constexpr double kButtonsDx = 72;

}  // namespace

PausePopup::PausePopup(Game& game)
    : TickCrossPopup(game, {.style = Style::dialog, .tintOpacity = 0.6, .raiseForAds = true},
                     {.titleKey = "quit?",
                      .boxY = kBoxY,
                      .titleY = kTitleY,
                      .tickX = 160 + kButtonsDx,
                      .crossX = 160 - kButtonsDx,
                      .buttonsY = kButtonsY}) {}

void PausePopup::build() {
    view().name = kName;
    TickCrossPopup::build();
}

bool PausePopup::keyPressed(const std::string& keyName) {
    if (keyName == "p" && !closing()) {
        cross();
        return true;
    }
    return TickCrossPopup::keyPressed(keyName);
}

void PausePopup::tick() {
    closeThen([this] { setFlag(kQuitFlag, true); });
}

// Writes false rather than leaving the flag alone, so a true from an earlier pause cannot be taken
// for this answer.
void PausePopup::cross() {
    closeThen([this] { setFlag(kQuitFlag, false); });
}

}  // namespace game
