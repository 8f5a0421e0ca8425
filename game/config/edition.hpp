#pragma once
// Which platform and which store edition this run is, and the tunables and fonts that follow
// from it. Worked out once at start-up from what the platform reports; read by name everywhere
// afterwards (`game.edition().coinsPerPlay`).

#include <string>
#include <string_view>

namespace engine {
struct DeviceProfile;
}

namespace game {

struct Edition {
    // Platform flags.
    bool runningInSimulator = false;
    bool runningInIos = false;  ///< a device whose platform is "iPhone OS"
    bool runningInAndroid = false;  ///< a device whose platform is "Android"

    // Edition flags, chosen by the target store; unset flags are false.
    bool premiumAmazon = false;
    bool premiumNook = false;
    bool premiumSamsung = false;
    bool dovanticChina = false;
    bool dovanticEFIGS = false;

    /// Two capital letters naming the store ("IF", "GF", "AP", "NP", "SP"), or empty.
    std::string storeCode;
    /// "v" + app version + "." + store code; shown in the settings overlay.
    std::string buildtext;

    // Tunables, with the defaults of the plain store editions.
    bool removeAds = false;
    bool infinitePlays = false;
    int coinsPerPlay = 2;
    int coinsPerComplete = 5;
    int initialCoins = 0;
    bool useAdLinks = true;
    bool removeFacebook = false;
    bool removeKumulos = false;
    bool useAnalytics = true;
    bool localScoretable = false;
    /// The OpenAL-style sound back-end (channels); otherwise the media back-end.
    bool usingOpenAL = false;
    std::string defaultLanguage = "en";

    // Font names handed to text rendering.
    std::string russoOne = "Russo One";
    std::string wendyOne = "Wendy One";
    std::string londrinaSolid = "Londrina Solid";
};

/// The whole edition for what the platform reports: `environment` ("simulator" or "device"),
/// `platformName` ("iPhone OS", "Android", ...), `targetStore` ("apple", "google", "amazon",
/// "nook", "samsung", "none"; anything else is the plain edition) and the app's version
/// string. In the simulator the store is ignored. Pure: the same inputs give the same edition.
Edition editionFor(std::string_view environment, std::string_view platformName, std::string_view targetStore,
                   std::string_view appVersion);

/// The same, from a device profile.
Edition editionFor(const engine::DeviceProfile& device);

/// Sets every tunable to its default and then applies the overrides of the first edition
/// flag that is set, in the order Amazon, Nook, Samsung, dovanticChina. Reads only the
/// platform and edition flags of `edition`.
void applyTunables(Edition& edition);

/// Sets the three font names: the Chinese face when dovanticChina is set without
/// dovanticEFIGS, the game's own faces otherwise.
void applyFonts(Edition& edition);

}  // namespace game
