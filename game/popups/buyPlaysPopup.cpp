/*
 * Assembles the offers for getting more plays from the player's current profile, so each call
 * reflects whether the player has rated or is connected by now. Rating calls justRated on the
 * profile itself; connecting, installing and inviting only set a flag.
 */
#include "game/popups/buyPlaysPopup.hpp"

#include "game/game.hpp"
#include "game/gameScripts/playerDetails.hpp"
#include "game/scripts/lib_rate.hpp"

namespace game {

BuyPlaysPopup::BuyPlaysPopup(Game& game)
    : OfferPopup(game, {.titleKey = "noMorePlays", .bodyKey = "buyPlaysText", .greyWhenDimmed = false}) {}

std::vector<OfferPopup::Offer> BuyPlaysPopup::currentOffers() {
    const PlayerDetails* profile = game().playerDetails();
    // Without a profile both values are false: rating and connecting are offered, inviting is not.
    const bool hasRated = profile && profile->hasRated;
    const bool usingFacebook = profile && profile->usingFacebook;

    std::vector<Offer> offers;
    offers.push_back({"rateForPlays", !hasRated, [this] {
                          // The one reward handed out by the overlay itself: full plays at once.
                          LibRate* rate = game().libRate();
                          // The profile is looked up again at the tap, since the pointer above
                          // belongs to the moment the list was built.
                          PlayerDetails* p = game().playerDetails();
                          if (rate && p && rate->rate()) p->justRated();
                      }});
    offers.push_back({"fbConnectForPlays", !usingFacebook, [this] { setFlag(kConnectToFB, true); }});
    if (installOfferPresent()) {
        offers.push_back({"installGameForPlays", installOfferEnabled(), [this] { setFlag(kInstallApp, true); }});
    }
    offers.push_back({"inviteFriendForPlays", usingFacebook, [this] { setFlag(kInviteFriends, true); }});
    offers.push_back({"playsPopupWait", true, {}});
    return offers;
}

}  // namespace game
