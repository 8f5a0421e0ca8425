/*
 * Turns the configured store ids into popup options, asks the platform to show its rating popup
 * and passes the answer back, logging each outcome.
 */
#include "game/scripts/lib_rate.hpp"

#include "engine/core/log.hpp"
#include "engine/system/platform_actions.hpp"

namespace game {

LibRate::LibRate(engine::PlatformActions& actions, Settings settings)
    : actions_(actions), settings_(std::move(settings)) {}

bool LibRate::rate() {
    if (!actions_.ratingPopupAvailable()) {
        engine::log("Could not show popup");
        return false;
    }
    engine::RatingPopupOptions options{.iosAppId = settings_.iosAppId, .nookAppEan = settings_.nookAppEan};
    // An empty target store must leave the list empty; pushing it would offer a store with an
    // empty name.
    if (!settings_.targetStore.empty()) options.supportedAndroidStores.push_back(settings_.targetStore);
    engine::log("rate options: iOSAppId=" + options.iosAppId + " nookAppEan=" + options.nookAppEan +
                " supportedAndroidStores=" + (settings_.targetStore.empty() ? "none" : settings_.targetStore));
    // False here means a popup was available but reported failure.
    const bool shown = actions_.showRatingPopup(options);
    engine::log(std::string("result: ") + (shown ? "true" : "false"));
    return shown;
}

}  // namespace game
