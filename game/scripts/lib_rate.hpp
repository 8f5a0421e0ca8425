#pragma once
// The rating page: asks the platform for its rate-this-app popup with the game's store ids.
// Used by the rate offers and the rate request after a round.

#include <string>

namespace engine {
class PlatformActions;
}

namespace game {

class LibRate {
public:
    /// The ids the popup is given: the App Store id, the Nook EAN, and the one store this
    /// build targets (the only Android store the popup may offer; empty offers none).
    struct Settings {
        std::string iosAppId;
        std::string nookAppEan;
        std::string targetStore;
    };

    /// `actions` must outlive the module.
    LibRate(engine::PlatformActions& actions, Settings settings);

    /// Shows the platform's rating popup when the device has one: logs the options and
    /// "result: " with the popup's answer, and answers it (true when the rating page was
    /// shown). Without a popup, logs "Could not show popup" and answers false.
    bool rate();

    const Settings& settings() const { return settings_; }

private:
    engine::PlatformActions& actions_;
    Settings settings_;
};

}  // namespace game
