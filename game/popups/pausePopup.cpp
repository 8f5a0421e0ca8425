#include "game/popups/pausePopup.hpp"

#include "engine/app/platform.hpp"
#include "engine/core/easing.hpp"
#include "engine/core/tween.hpp"
#include "engine/display/image.hpp"
#include "engine/display/rect.hpp"
#include "engine/input/button.hpp"
#include "game/config/edition.hpp"
#include "game/gameScripts/soundManager.hpp"
#include "game/screens/uiBuilder.hpp"
#include "game/scripts/hwBtnHandler.hpp"

namespace game {

namespace {

constexpr const char* kDialogBox = "assets/images/smallDialogBox.png";
constexpr const char* kTickLong = "assets/images/tickLong.png";
constexpr const char* kCrossLong = "assets/images/crossLong.png";
constexpr double kTitleSize = 26;
constexpr double kButtonWidth = 118, kButtonHeight = 44;
constexpr double kBoxY = 240;
constexpr double kTitleY = kBoxY - 62;
constexpr double kButtonsY = kBoxY + 62;
constexpr double kButtonsDx = 72;
constexpr double kPressScale = 0.95;
constexpr double kPressMs = 100;

}  // namespace

PausePopup::PausePopup(const GameScreen::Services& services) : s_(services) {}

PausePopup::~PausePopup() { hideTimer_.cancel(); }

void PausePopup::created() {
    view().name = kName;
    auto& res = s_.platform.resources();
    const auto& m = s_.platform.metrics();
    tint_ = view().add<engine::Rect>(m.totalWidth, m.totalHeight);
    tint_->anchorX = tint_->anchorY = 0;
    tint_->x = m.leftX;
    tint_->y = m.topY;
    tint_->setFillColor(engine::colors::black);
    panel_ = view().add<engine::Group>();
    panel_->name = "pausePanel";
    auto* box = panel_->add<engine::Image>(res, kDialogBox);
    box->x = 160;
    box->y = kBoxY;
    title_ = panel_->insert(s_.uiBuilder.BuildDropShadowText(s_.getString("quit?"), s_.edition.londrinaSolid,
                                                             kTitleSize));
    title_->x = 160;
    title_->y = kTitleY;
    tick_ = panel_->add<engine::Button>(
        res, engine::ButtonOptions{.defaultFile = kTickLong,
                                   .width = kButtonWidth,
                                   .height = kButtonHeight,
                                   .onRelease = [this](engine::Button& b) { choose(b, true); }});
    tick_->name = "quitTick";
    tick_->x = 160 + kButtonsDx;
    tick_->y = kButtonsY;
    cross_ = panel_->add<engine::Button>(
        res, engine::ButtonOptions{.defaultFile = kCrossLong,
                                   .width = kButtonWidth,
                                   .height = kButtonHeight,
                                   .onRelease = [this](engine::Button& b) { choose(b, false); }});
    cross_->name = "quitCross";
    cross_->x = 160 - kButtonsDx;
    cross_->y = kButtonsY;
}

void PausePopup::entered() {
    const auto& m = s_.platform.metrics();
    closing_ = false;
    hideTimer_.cancel();
    const bool adsShown = !(s_.adsRemoved && s_.adsRemoved());
    panel_->cancelTweens();
    tint_->cancelTweens();
    panel_->y = adsShown ? -kAdRaise : 0;
    panel_->x = m.rightX;
    tint_->alpha = 0;
    tick_->xScale = tick_->yScale = cross_->xScale = cross_->yScale = 1;
    engine::tween::to(panel_, {.x = 0}, {.time = kEntryMs, .easing = engine::ease::outExpo});
    engine::tween::to(tint_, {.alpha = kTintOpacity}, {.time = kEntryMs, .easing = engine::ease::outExpo});
    s_.hwBtnHandler.setBackFunc([this] {
        if (closing_) return;
        scenes().setFlag(kQuitFlag, false);
        close();
    });
}

void PausePopup::left() { hideTimer_.cancel(); }

void PausePopup::choose(engine::Button& button, bool quit) {
    if (closing_) return;
    s_.sounds.ButtonClick();
    button.cancelTweens();
    button.xScale = button.yScale = 1;
    engine::tween::to(&button, {.xScale = kPressScale, .yScale = kPressScale},
                      {.time = kPressMs, .easing = engine::ease::outExpo});
    engine::tween::to(&button, {.xScale = 1, .yScale = 1},
                      {.time = kPressMs, .delay = kPressMs, .easing = engine::ease::outExpo});
    scenes().setFlag(kQuitFlag, quit);
    close();
}

void PausePopup::close() {
    if (closing_) return;
    closing_ = true;
    s_.hwBtnHandler.setBackFunc({});
    const auto& m = s_.platform.metrics();
    engine::tween::to(panel_, {.x = m.rightX}, {.time = kCloseMs, .easing = engine::ease::outExpo});
    engine::tween::to(tint_, {.alpha = 0}, {.time = kCloseMs, .easing = engine::ease::outExpo});
    hideTimer_ = s_.platform.timers().after(kHideAfterMs, [this] { scenes().hideOverlay(); });
}

}  // namespace game
