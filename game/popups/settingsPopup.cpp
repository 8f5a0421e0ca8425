#include "game/popups/settingsPopup.hpp"

#include "engine/app/platform.hpp"
#include "engine/core/log.hpp"
#include "engine/display/image.hpp"
#include "engine/display/text.hpp"
#include "engine/input/button.hpp"
#include "game/config/edition.hpp"
#include "game/game.hpp"
#include "game/gameScripts/playerDetails.hpp"
#include "game/popups/instructionsPopup.hpp"
#include "game/scripts/lib_facebook.hpp"

namespace game {

namespace {

constexpr double kBoxY = 240;
constexpr double kTitleY = UiBuilder::smallDialogTitleY(kBoxY);
constexpr double kCloseX = 160 + 142, kCloseY = kBoxY - 98;
constexpr double kFirstButtonY = kBoxY - 36;
constexpr double kButtonGap = 58;
constexpr double kBuildTextY = kBoxY + 82;
constexpr double kLabelSize = 12;
// On the desktop the four choices stand two by two on the same rows, each half as wide.
constexpr double kLongWidth = 200, kHalfWidth = 140;
constexpr double kLeftX = 160 - 74, kRightX = 160 + 74;
constexpr double kSmallestLabelSize = 9;
constexpr double kLabelRoom = 12;  // left free at each end of a label

}  // namespace

SettingsPopup::SettingsPopup(Game& game)
    : Overlay(game, {.style = Style::dialog, .tintOpacity = 0.6, .raiseForAds = true}) {}

void SettingsPopup::build() {
    engine::Resources& res = game().platform().resources();
    const Edition& edition = game().edition();
    addSmallDialogBox(kBoxY);
    addTitle(game().getString("settings"), kTitleY, 26);
    close_ = place(std::make_unique<engine::Button>(
                       res, engine::ButtonOptions{.defaultFile = "assets/images/window-close.png",
                                                  .width = 32,
                                                  .height = 32,
                                                  .onRelease = [this](engine::Button& b) { press(b, Choice::close); }}),
                   kCloseX, kCloseY);
    close_->name = "closeButton";
    const bool desktop = game().platform().offersDesktopSettings();
    const double width = desktop ? kHalfWidth : kLongWidth;
    const auto longButton = [&](const char* key, Choice choice, double x, double y) {
        engine::Button* b = place(
            std::make_unique<engine::Button>(
                res, engine::ButtonOptions{.defaultFile = "assets/images/payBoxLong.png",
                                           .width = width,
                                           .height = 48,
                                           .label = game().getString(key),
                                           .font = edition.russoOne,
                                           .fontSize = kLabelSize,
                                           .labelColor = engine::colors::white,
                                           .labelOverColor = engine::colors::white,
                                           .onRelease = [this, choice](engine::Button& pressed) { press(pressed, choice); }}),
            x, y);
        b->name = key;
        fitLabel(*b);
        return b;
    };
    if (desktop) {
        howToPlay_ = longButton("howToPlay", Choice::howToPlay, kLeftX, kFirstButtonY);
        logOut_ = longButton("logOut", Choice::logOut, kRightX, kFirstButtonY);
        sound_ = longButton("soundOn", Choice::toggleSound, kLeftX, kFirstButtonY + kButtonGap);
        sound_->name = kSoundButton;
        fullScreen_ = longButton("fullScreenOff", Choice::toggleFullScreen, kRightX, kFirstButtonY + kButtonGap);
        fullScreen_->name = kFullScreenButton;
    } else {
        howToPlay_ = longButton("howToPlay", Choice::howToPlay, 160, kFirstButtonY);
        logOut_ = longButton("logOut", Choice::logOut, 160, kFirstButtonY + kButtonGap);
    }
    buildText_ = panel().add<engine::Text>(res, engine::TextOptions{.text = edition.buildtext, .font = "system",
                                                                    .fontSize = 10, .align = engine::TextAlign::center,
                                                                    .color = {230, 222, 245, 255}});
    buildText_->x = 160;
    buildText_->y = kBuildTextY;
}

void SettingsPopup::prepare() {
    const PlayerDetails* profile = game().playerDetails();
    logOut_->alpha = profile && profile->usingFacebook ? 1.0 : kDimmedOpacity;
    for (engine::Button* b : {howToPlay_, logOut_, sound_, fullScreen_}) {
        if (b) b->xScale = b->yScale = 1;
    }
    showDesktopSettings();
}

void SettingsPopup::showDesktopSettings() {
    if (!sound_ || !fullScreen_) return;
    const engine::DesktopSettings& s = game().platform().desktopSettings();
    sound_->setLabel(game().getString(s.sound ? "soundOn" : "soundOff"));
    fullScreen_->setLabel(game().getString(s.fullScreen ? "fullScreenOn" : "fullScreenOff"));
    fitLabel(*sound_);
    fitLabel(*fullScreen_);
}

void SettingsPopup::fitLabel(engine::Button& button) {
    // A long translation is set smaller so that it stays on the button.
    engine::Text& label = *button.labelText();
    label.setFontSize(kLabelSize);
    const double room = button.image()->width() - 2 * kLabelRoom;
    for (double size = kLabelSize - 1; label.width() > room && size >= kSmallestLabelSize; size -= 1) {
        label.setFontSize(size);
    }
}

Overlay::BackFunc SettingsPopup::backFunction() {
    // As the close button, without its click.
    return [this] { closeWith(Choice::close); };
}

Overlay::BackFunc SettingsPopup::confirmFunction() {
    return [this] { press(*close_, Choice::close); };
}

void SettingsPopup::press(engine::Button& button, Choice choice) {
    if (closing() || button.alpha <= kEnabledOpacity) return;
    engine::Platform& platform = game().platform();
    // The desktop's switches act at once and leave the dialog up. Sound coming on is heard
    // with its click; going off, the click is the last sound.
    if (choice == Choice::toggleSound) {
        const bool on = !platform.desktopSettings().sound;
        if (on) platform.setSoundOn(true);
        buttonFeedback(game(), button);
        if (!on) platform.setSoundOn(false);
        showDesktopSettings();
        return;
    }
    buttonFeedback(game(), button);
    if (choice == Choice::toggleFullScreen) {
        platform.setFullScreen(!platform.desktopSettings().fullScreen);
        showDesktopSettings();
        return;
    }
    closeWith(choice);
}

void SettingsPopup::closeWith(Choice choice) {
    if (closing()) return;
    close();
    // The choice takes effect once the panel has gone and the overlay is hidden (the hide
    // was asked for first, at the same moment).
    after(kHideAfterMs, [this, choice] {
        switch (choice) {
            case Choice::close: break;
            case Choice::howToPlay: scenes().showOverlay(InstructionsPopup::kName); break;
            case Choice::logOut: logOut(); break;
            case Choice::toggleSound:
            case Choice::toggleFullScreen: break;
        }
    });
}

void SettingsPopup::logOut() {
    // The saved profile leaves social-network mode first, whatever the logout then does.
    if (PlayerDetails* profile = game().playerDetails()) {
        profile->usingFacebook = false;
        profile->saveLocally();
    }
    Game& g = game();
    logOutOfFacebook([&g] {
        engine::log("Facebook logout complete");
        g.platform().events().dispatch(Game::kLostNetwork);
    });
}

void SettingsPopup::logOutOfFacebook(std::function<void()> done) {
    LibFacebook* fb = game().libFacebook();
    const auto once = std::make_shared<std::function<void()>>(std::move(done));
    if (fb && fb->logout([once](const FacebookEvent&) {
            if (*once) (*once)();
        })) {
        return;
    }
    // No session to end (or the client is busy and refused): the profile has already left
    // social-network mode, so the home screen follows at once rather than never.
    if (*once) (*once)();
}

}  // namespace game
