#pragma once
// The overlay "pausePopup": the round stands still while it is up and it asks whether to quit
// to the menu. The tick quits, the cross and the back key resume; the answer is left in the
// outcome flag "quitGame" for the game screen, which acts on it when the overlay has ended.

#include "game/popups/overlay.hpp"

namespace game {

class PausePopup : public Overlay {
public:
    static constexpr const char* kName = "pausePopup";
    static constexpr const char* kQuitFlag = "quitGame";
    static constexpr double kTitleSize = 26;

    explicit PausePopup(Game& game)
        : Overlay(game, {.style = Style::dialog, .tintOpacity = 0.6, .raiseForAds = true}) {}

protected:
    void build() override;
    void prepare() override;
    BackFunc backFunction() override;

private:
    engine::Button* tick_ = nullptr;
    engine::Button* cross_ = nullptr;
};

}  // namespace game
