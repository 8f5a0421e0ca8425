#include "game/popups/offerPopup.hpp"

#include "engine/app/platform.hpp"
#include "engine/display/image.hpp"
#include "engine/input/button.hpp"
#include "game/config/edition.hpp"
#include "game/game.hpp"
#include "game/gameScripts/playerDetails.hpp"
#include "game/screens/uiBuilder.hpp"
#include "game/scripts/lib_ad.hpp"
#include "game/scripts/textUtil.hpp"
#include "game/scripts/utcTime.hpp"

namespace game {

namespace {

constexpr double kCentreX = 160, kCentreY = 240;
// The title on the middle of the smaller box's title band; the close button at its corner.
constexpr double kTitleY = kCentreY + (UiBuilder::kLargeDialogBandMiddle - UiBuilder::kLargeDialogHeight / 2) *
                                          OfferPopup::kPanelScale;
constexpr double kCloseX = kCentreX + 120, kCloseY = kCentreY - 191;
constexpr double kBodyY = kCentreY - 138;
constexpr double kFirstOfferY = kCentreY - 78;
constexpr double kTextLeft = 32;
constexpr double kButtonX = 244;
// The texts keep clear of the buttons; a long translation is drawn smaller.
constexpr double kTextRoom = 156;
constexpr double kTitleRoom = 200;
constexpr double kTextSize = 12;
constexpr double kBodySize = 13;
constexpr engine::Color kGrey{150, 150, 150, 255};

}  // namespace

OfferPopup::OfferPopup(Game& game, Texts texts)
    : Overlay(game, {.style = Style::offer, .tintOpacity = 0.7, .raiseForAds = true}), strings_(texts) {}

void OfferPopup::build() {
    engine::Resources& res = game().platform().resources();
    // The tall panel, a little smaller than the content area, so that it clears the banner.
    auto* box = panel().add<engine::Image>(res, "assets/images/largeDialogBox.png", 320 * kPanelScale, 480 * kPanelScale);
    box->name = "largeDialogBox";
    box->x = kCentreX;
    box->y = kCentreY;
    framePanel(*box);
    ShadowedText* title = addTitle(game().getString(strings_.titleKey), kTitleY, 26);
    // Clear of the close button, however long the translation.
    if (title->width() > kTitleRoom) title->xScale = title->yScale = kTitleRoom / title->width();
    closeButton_ = place(std::make_unique<engine::Button>(
                             res, engine::ButtonOptions{.defaultFile = "assets/images/window-close.png",
                                                        .width = 32,
                                                        .height = 32,
                                                        .onRelease = withFeedback([this] { close(); })}),
                         kCloseX, kCloseY);
    closeButton_->name = "closeButton";
    auto* body = game().textUtil().newCenteredMultilineText(panel(), game().getString(strings_.bodyKey),
                                                            game().edition().russoOne, kBodySize, kBodySize + 4);
    body->x = kCentreX;
    body->y = kBodyY;
    offersGroup_ = panel().add<engine::Group>();
    offersGroup_->name = "offers";
}

void OfferPopup::prepare() {
    // Built anew on every visit: which offers are there and which can be taken is decided now.
    offersGroup_->removeAll();
    buttons_.clear();
    texts_.clear();
    offers_ = currentOffers();
    const Edition& edition = game().edition();
    for (size_t i = 0; i < offers_.size(); ++i) {
        const Offer& offer = offers_[i];
        const double y = kFirstOfferY + static_cast<double>(i) * kOfferSpacing;
        MultilineText* text = game().textUtil().newLeftMultilineText(*offersGroup_, game().getString(offer.textKey),
                                                                     edition.russoOne, kTextSize, kTextSize + 3);
        text->x = kTextLeft;
        text->y = y;
        if (text->width() > kTextRoom) text->xScale = text->yScale = kTextRoom / text->width();
        const bool last = i + 1 == offers_.size();
        // The button sits in a smaller holder, so the press squeeze works on its own scale.
        auto* holder = offersGroup_->add<engine::Group>();
        holder->x = kButtonX;
        holder->y = y;
        holder->xScale = holder->yScale = kButtonScale;
        engine::Button* button = holder->insert(game().uiBuilder().BuildButton(
            game().getString(last ? "wait..." : "doIt"), [this, i](engine::Button&) { takeOffer(i); }));
        button->name = "offerButton";
        if (!offer.enabled) {
            button->alpha = kDimmedOpacity;
            if (strings_.greyWhenDimmed) text->setColor(kGrey.r, kGrey.g, kGrey.b, 255);
            text->alpha = kDimmedOpacity;
        }
        buttons_.push_back(button);
        texts_.push_back(text);
    }
}

void OfferPopup::takeOffer(size_t i) {
    if (i >= offers_.size() || i >= buttons_.size() || closing()) return;
    engine::Button& button = *buttons_[i];
    // A dimmed offer does nothing at all: no click, no squeeze.
    if (button.alpha < kEnabledOpacity) return;
    buttonFeedback(game(), button);
    const std::function<void()> action = offers_[i].action;
    closeThen(action);
}

Overlay::BackFunc OfferPopup::backFunction() {
    return [this] { close(); };
}

bool OfferPopup::installOfferPresent() const { return adLinksAvailable(); }

bool OfferPopup::installOfferEnabled() const {
    return game().utcTime().getLocalTime() - installedTime() > kInstallWaitSeconds;
}

// ----- The ad module's part -----

bool OfferPopup::adLinksAvailable() const {
    const LibAds* ads = game().libAds();
    return ads && ads->adLinksAvailable();
}

int64_t OfferPopup::installedTime() const {
    const PlayerDetails* profile = game().playerDetails();
    return profile ? profile->installedTime : 0;
}

}  // namespace game
