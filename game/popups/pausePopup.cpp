#include "game/popups/pausePopup.hpp"

#include "engine/app/platform.hpp"
#include "engine/input/button.hpp"
#include "game/game.hpp"

namespace game {

namespace {

constexpr const char* kTickLong = "assets/images/tickLong.png";
constexpr const char* kCrossLong = "assets/images/crossLong.png";
constexpr double kButtonWidth = 118, kButtonHeight = 44;
constexpr double kBoxY = 240;
constexpr double kTitleY = kBoxY - 62;
constexpr double kButtonsY = kBoxY + 62;
constexpr double kButtonsDx = 72;

}  // namespace

void PausePopup::build() {
    view().name = kName;
    addSmallDialogBox(kBoxY);
    addTitle(game().getString("quit?"), kTitleY, kTitleSize);
    auto& res = game().platform().resources();
    auto button = [&](const char* file, bool quit) {
        return std::make_unique<engine::Button>(
            res, engine::ButtonOptions{.defaultFile = file,
                                       .width = kButtonWidth,
                                       .height = kButtonHeight,
                                       .onRelease = withFeedback([this, quit] {
                                           closeThen([this, quit] { setFlag(kQuitFlag, quit); });
                                       })});
    };
    // The tick at the box's lower right quits; the cross at its lower left resumes.
    tick_ = place(button(kTickLong, true), 160 + kButtonsDx, kButtonsY);
    tick_->name = "quitTick";
    cross_ = place(button(kCrossLong, false), 160 - kButtonsDx, kButtonsY);
    cross_->name = "quitCross";
}

void PausePopup::prepare() { tick_->xScale = tick_->yScale = cross_->xScale = cross_->yScale = 1; }

Overlay::BackFunc PausePopup::backFunction() {
    // The back key resumes, without a click or a squeeze.
    return [this] { closeThen([this] { setFlag(kQuitFlag, false); }); };
}

}  // namespace game
