/*
 * Builds the popup's list of ways to get coins from the profile as it stands at each call.
 * Choosing an offer raises a flag and pays nothing here; the last entry has no action.
 */
#include "game/popups/buyCoinsPopup.hpp"

#include "game/game.hpp"
#include "game/gameScripts/playerDetails.hpp"
#include "game/scripts/lib_rate.hpp"

namespace game {

BuyCoinsPopup::BuyCoinsPopup(Game& game)
    : OfferPopup(game, {.titleKey = "wantMoreCoins", .bodyKey = "buyCoinsText", .greyWhenDimmed = true}) {}

std::vector<OfferPopup::Offer> BuyCoinsPopup::currentOffers() {
    // Without a profile, rating and connecting stay enabled and inviting is disabled.
    const PlayerDetails* profile = game().playerDetails();
    const bool hasRated = profile && profile->hasRated;
    const bool usingFacebook = profile && profile->usingFacebook;
    // A profile whose id was given as empty text cannot connect for coins.
    const bool emptyId = profile && profile->fbuid.is_string() && profile->fbuid.get_ref<const std::string&>().empty();

    std::vector<Offer> offers;
    offers.push_back({"rateFor100coins", !hasRated, [this] {
                          LibRate* rate = game().libRate();
                          // The flag is raised only when rate() answers true, so a failed attempt
                          // leaves it untouched.
                          if (rate && rate->rate()) setFlag(kRateForCoins, true);
                      }});
    offers.push_back({"fbConnectFor100coins", !usingFacebook && !emptyId, [this] { setFlag(kConnectToFbForCoins, true); }});
    // When absent, this offer is left out entirely, so the positions of later entries shift.
    if (installOfferPresent()) {
        offers.push_back({"installGameFor100coins", installOfferEnabled(), [this] { setFlag(kInstallAppForCoins, true); }});
    }
    offers.push_back({"inviteFriendFor5coins", usingFacebook, [this] { setFlag(kInviteFriendsForCoins, true); }});
    offers.push_back({"coinsPopupWait", true, {}});
    return offers;
}

}  // namespace game
