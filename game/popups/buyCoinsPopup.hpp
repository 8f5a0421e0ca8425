#pragma once
// The overlay "buyCoinsPopup": free coins for rating the game, connecting to the social
// network, installing a promoted game or inviting friends. The bonus screen opens it when the
// player cannot afford a power-up (or taps its shop button) and carries out the chosen offer
// from the outcome flag once the overlay has ended.

#include "game/popups/offerPopup.hpp"

namespace game {

class BuyCoinsPopup : public OfferPopup {
public:
    static constexpr const char* kName = "buyCoinsPopup";
    /// The outcome flags, at most one per visit.
    static constexpr const char* kRateForCoins = "rateForCoins";
    static constexpr const char* kConnectToFbForCoins = "connectToFbForCoins";
    static constexpr const char* kInstallAppForCoins = "installAppForCoins";
    static constexpr const char* kInviteFriendsForCoins = "inviteFriendsForCoins";

    explicit BuyCoinsPopup(Game& game);

protected:
    std::vector<Offer> currentOffers() override;
};

}  // namespace game
