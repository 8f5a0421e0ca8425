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
    const auto longButton = [&](const char* key, Choice choice, double y) {
        engine::Button* b = place(
            std::make_unique<engine::Button>(
                res, engine::ButtonOptions{.defaultFile = "assets/images/payBoxLong.png",
                                           .width = 200,
                                           .height = 48,
                                           .label = game().getString(key),
                                           .font = edition.russoOne,
                                           .fontSize = kLabelSize,
                                           .labelColor = engine::colors::white,
                                           .labelOverColor = engine::colors::white,
                                           .onRelease = [this, choice](engine::Button& pressed) { press(pressed, choice); }}),
            160, y);
        b->name = key;
        return b;
    };
    howToPlay_ = longButton("howToPlay", Choice::howToPlay, kFirstButtonY);
    logOut_ = longButton("logOut", Choice::logOut, kFirstButtonY + kButtonGap);
    buildText_ = panel().add<engine::Text>(res, engine::TextOptions{.text = edition.buildtext, .font = "system",
                                                                    .fontSize = 10, .align = engine::TextAlign::center,
                                                                    .color = {230, 222, 245, 255}});
    buildText_->x = 160;
    buildText_->y = kBuildTextY;
}

void SettingsPopup::prepare() {
    const PlayerDetails* profile = game().playerDetails();
    logOut_->alpha = profile && profile->usingFacebook ? 1.0 : kDimmedOpacity;
    howToPlay_->xScale = howToPlay_->yScale = logOut_->xScale = logOut_->yScale = 1;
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
    buttonFeedback(game(), button);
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
