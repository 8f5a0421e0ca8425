#pragma once
// The overlay "buyPlaysPopup": free plays for rating the game, connecting to the social
// network, installing a promoted game or inviting friends. The home screen opens it when the
// player has no plays left (or taps its shop button). Rating is rewarded here at once (full
// plays); the other offers leave an outcome flag that the home screen carries out once the
// overlay has ended.

#include "game/popups/offerPopup.hpp"

namespace game {

class BuyPlaysPopup : public OfferPopup {
public:
    static constexpr const char* kName = "buyPlaysPopup";
    /// The outcome flags, at most one per visit.
    static constexpr const char* kConnectToFB = "connectToFB";
    static constexpr const char* kInstallApp = "installApp";
    static constexpr const char* kInviteFriends = "inviteFriends";

    explicit BuyPlaysPopup(Game& game);

protected:
    std::vector<Offer> currentOffers() override;
};

}  // namespace game
