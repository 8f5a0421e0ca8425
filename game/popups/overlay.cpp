/*
 * Carries a dialog from its first building to its hiding. created() makes the tint and the panel
 * once and has build() fill the panel; on each showing entered() clears the closing state, lets
 * prepare() set the controls and starts the slide in. close() plays the way out and hides the
 * overlay a little later. closing_ ties these together: while it is set, keys are swallowed and
 * another close is dropped. The box helpers record the panel's frame, from which entered() has
 * placePanel() work out the resting place.
 */
#include "game/popups/overlay.hpp"

#include "engine/app/platform.hpp"
#include "engine/display/image.hpp"
#include "engine/display/rect.hpp"
#include "engine/input/button.hpp"
#include "game/game.hpp"
#include "game/gameScripts/playerDetails.hpp"
#include "game/screens/uiBuilder.hpp"

namespace game {

Overlay::Overlay(Game& game, Look look) : Screen(game), look_(look) {}

void Overlay::created() {
    const engine::Metrics& m = game().metrics();
    tint_ = view().add<engine::Rect>(m.totalWidth, m.totalHeight);
    tint_->name = "tint";
    tint_->setFillColor(engine::colors::black);
    tint_->anchorX = 0;
    tint_->anchorY = 0;
    tint_->x = m.leftX;
    tint_->y = m.topY;
    // The tint takes the touches that miss the panel, so nothing beneath is touched even
    // while it is still transparent.
    tint_->isHitTestable = true;
    tint_->onTouch([](const engine::TouchEvent&) { return true; });
    panel_ = view().add<engine::Group>();
    panel_->name = "panel";
    // Comes last because the layout helpers that build() calls add their objects to panel_.
    build();
}

void Overlay::entered() {
    closing_ = false;
    // Runs after closing_ is cleared but before the tweens are cancelled below, so a close()
    // called directly from prepare() would lose its slide out; such a close has to be deferred.
    prepare();
    const engine::Metrics& m = game().metrics();
    const double lift = look_.raiseForAds && adsShown() ? look_.adRaise : 0;
    placement_ = UiBuilder::placePanel(m, lift, frameTop_, frameBottom_);

    engine::tween::cancelAll(panel_);
    engine::tween::cancelAll(tint_);
    const double entryMs = look_.style == Style::dialog ? kDialogEntryMs : kOfferEntryMs;
    // Starts just off the right edge: the small box's left side is at 160 - 319 / 2 = 0.5 inside
    // the panel, so nothing of it shows yet.
    panel_->x = m.rightX;
    panel_->y = placement_.y;
    panel_->xScale = panel_->yScale = placement_.scale;
    tint_->alpha = 0;
    engine::tween::to(panel_, {.x = placement_.x}, {.time = entryMs, .easing = engine::ease::outExpo});
    engine::tween::to(tint_, {.alpha = look_.tintOpacity}, {.time = entryMs, .easing = engine::ease::outExpo});
    setBackFunc(backFunction());
}

bool Overlay::keyPressed(const std::string& keyName) {
    // Reports the key as handled, so that a second Enter during the slide out cannot choose again.
    if (closing_) return true;
    if (!engine::isConfirmKey(keyName)) return false;
    const BackFunc confirm = confirmFunction();
    if (!confirm) return false;
    confirm();
    return true;
}

void Overlay::close() {
    if (closing_) return;
    closing_ = true;
    const engine::Metrics& m = game().metrics();
    const engine::Easing easing = look_.style == Style::dialog ? engine::Easing(engine::ease::outExpo)
                                                               : engine::Easing(engine::ease::inExpo);
    engine::tween::cancelAll(panel_);
    engine::tween::cancelAll(tint_);
    engine::tween::to(panel_, {.x = m.rightX}, {.time = kClosingMs, .easing = easing});
    engine::tween::to(tint_, {.alpha = 0}, {.time = kClosingMs, .easing = easing});
    after(kHideAfterMs, [this] {
        // Another overlay may have taken this one's place during the 550 ms, and that one must
        // stay up.
        if (scenes().overlay() == this) scenes().hideOverlay();
    });
}

// The choice runs before closing starts, so its flag is set well before the overlay is hidden. The
// test comes first so that a second tap during the slide out does not run the choice again.
void Overlay::closeThen(const std::function<void()>& then) {
    if (closing_) return;
    if (then) then();
    close();
}

void Overlay::spin(engine::DisplayObject& spinner) {
    engine::tween::cancelAll(&spinner);
    spinner.rotation = 0;
    // A full turn ends looking as it began, so the restart from 0 on completion shows no jump.
    engine::tween::to(&spinner, {.rotation = 360},
                      {.time = kSpinnerTurnMs, .easing = engine::ease::linear, .onComplete = [&spinner] { spin(spinner); }});
}

void Overlay::stopSpinning(engine::DisplayObject& spinner) {
    engine::tween::cancelAll(&spinner);
    spinner.rotation = 0;
}

void Overlay::setFlag(const std::string& name, bool value) { scenes().setFlag(name, value); }

engine::Image* Overlay::addSmallDialogBox(double y) {
    auto* box = panel_->add<engine::Image>(game().platform().resources(), "assets/images/smallDialogBox.png",
                                           UiBuilder::kSmallDialogWidth, UiBuilder::kSmallDialogHeight);
    box->name = "smallDialogBox";
    box->x = engine::Metrics::kContentWidth / 2;
    box->y = y;
    framePanel(*box);
    return box;
}

engine::Image* Overlay::addLargeDialogBox() {
    auto* box = panel_->add<engine::Image>(game().platform().resources(), "assets/images/largeDialogBox.png",
                                           UiBuilder::kLargeDialogWidth, UiBuilder::kLargeDialogHeight);
    box->name = "largeDialogBox";
    box->x = engine::Metrics::kContentWidth / 2;
    box->y = engine::Metrics::kContentHeight / 2;
    framePanel(*box);
    return box;
}

void Overlay::framePanel(const engine::DisplayObject& box) {
    // A box 233 high at y 240 and scale 1 gives a frame from 123.5 to 356.5.
    frameTop_ = box.y - box.height() * box.yScale / 2;
    frameBottom_ = box.y + box.height() * box.yScale / 2;
}

ShadowedText* Overlay::addTitle(const std::string& text, double y, double size) {
    ShadowedText* title = panel_->insert(game().uiBuilder().BuildDropShadowText(text, game().edition().londrinaSolid, size));
    title->name = "dialogTitle";
    title->x = engine::Metrics::kContentWidth / 2;
    title->y = y;
    return title;
}

}  // namespace game
