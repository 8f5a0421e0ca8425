#pragma once
// The shape shared by the two free-reward overlays, "buyCoinsPopup" and "buyPlaysPopup": a
// title, a line of explanation and a column of offers, each a text on the left and a "Do it"
// button on the right, the last one ("No thanks") relabelled "Wait...". The offers are laid
// out anew each time the overlay is shown, so which are there and which can be taken reflect
// that moment. A dimmed offer's button does nothing at all; taking an offer clicks, squeezes
// the button, carries out the offer's action (as a rule: leave an outcome flag for the screen
// beneath) and closes. The close button and the back key close with no reward.

#include <cstdint>
#include <functional>
#include <string>
#include <vector>

#include "game/popups/overlay.hpp"

namespace engine {
class Button;
class Group;
}  // namespace engine

namespace game {

class MultilineText;

class OfferPopup : public Overlay {
public:
    /// One offer as the overlay shows it this time.
    struct Offer {
        /// A string key; "|" breaks its text into lines.
        std::string textKey;
        bool enabled = true;
        /// Run when the enabled offer is taken, before the overlay closes.
        std::function<void()> action;
    };
    /// What the overlay shows: its title and explanation keys and how a dimmed text looks.
    struct Texts {
        const char* titleKey;
        const char* bodyKey;
        /// Dimmed texts turn grey as well as half transparent.
        bool greyWhenDimmed;
    };

    /// The install offers are dimmed this long (device seconds) after the ad link was opened.
    static constexpr int64_t kInstallWaitSeconds = 36000;
    /// Buttons at this opacity or below do nothing.
    static constexpr double kEnabledOpacity = 0.9;
    static constexpr double kDimmedOpacity = 0.5;
    static constexpr double kPanelScale = 0.89;
    static constexpr double kOfferSpacing = 56;
    static constexpr double kButtonScale = 0.72;

    OfferPopup(Game& game, Texts texts);

    /// The offers shown on this visit, top to bottom.
    const std::vector<Offer>& offers() const { return offers_; }
    /// The button of offer `i` (from 0) on this visit.
    engine::Button* offerButton(size_t i) const { return i < buttons_.size() ? buttons_[i] : nullptr; }
    /// The text of offer `i`.
    MultilineText* offerText(size_t i) const { return i < texts_.size() ? texts_[i] : nullptr; }
    engine::Button* closeButton() const { return closeButton_; }

    /// What a tap on offer `i`'s button does (for tests and tools).
    void takeOffer(size_t i);

protected:
    /// The offers for this visit, in order; the last is always the one that gives nothing.
    virtual std::vector<Offer> currentOffers() = 0;

    /// Whether the install offer is there at all, and whether it can be taken now (ten hours
    /// of device time after it was last taken, in this run or an earlier one).
    bool installOfferPresent() const;
    bool installOfferEnabled() const;
    /// What the ad module (libAds) says: whether its ad link can be had.
    bool adLinksAvailable() const;
    /// When the install offer was last taken (the profile's installedTime; device seconds,
    /// 0 when never).
    int64_t installedTime() const;

    void build() override;
    void prepare() override;
    BackFunc backFunction() override;

private:
    Texts strings_;
    std::vector<Offer> offers_;
    engine::Group* offersGroup_ = nullptr;
    std::vector<engine::Button*> buttons_;
    std::vector<MultilineText*> texts_;
    engine::Button* closeButton_ = nullptr;
};

}  // namespace game
