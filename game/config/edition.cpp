/*
 * Derives an Edition from the reported environment, platform and store. Control runs one way:
 * platform flags first, then the store's flag and code, then the build text, tunables and fonts
 * that depend on them. applyTunables and applyFonts restore the defaults before overriding, so
 * they can be run again on an Edition whose flags have changed.
 */
#include "game/config/edition.hpp"

#include "engine/system/device.hpp"

#include <array>

namespace game {

namespace {

struct StoreEdition {
    std::string_view store;
    std::string_view code;
    bool Edition::*flag;  // null: no edition flag
};

// Apple and Google have a code but no flag, so they keep the default tunables.
constexpr std::array<StoreEdition, 5> kStores{{
    {"apple", "IF", nullptr},
    {"google", "GF", nullptr},
    {"amazon", "AP", &Edition::premiumAmazon},
    {"nook", "NP", &Edition::premiumNook},
    {"samsung", "SP", &Edition::premiumSamsung},
}};

// "none" sets two flags and no store code. A name that matches no row changes nothing, which
// leaves the plain edition with an empty code.
void applyStore(Edition& edition, std::string_view targetStore) {
    if (targetStore == "none") {
        // The publisher's build: the Chinese edition that also ships the EFIGS languages.
        edition.dovanticChina = true;
        edition.dovanticEFIGS = true;
        return;
    }
    for (const StoreEdition& entry : kStores) {
        if (entry.store == targetStore) {
            edition.storeCode = entry.code;
            // The table holds a pointer to a member, so this sets whichever flag the row names on
            // the edition passed in.
            if (entry.flag != nullptr) edition.*entry.flag = true;
            return;
        }
    }
}

// The paid editions all trade ads and limited plays for a richer start.
void applyPremium(Edition& edition) {
    edition.removeAds = true;
    edition.infinitePlays = true;
    edition.coinsPerPlay = 5;
    edition.coinsPerComplete = 10;
    edition.initialCoins = 100;
}

}  // namespace

Edition editionFor(std::string_view environment, std::string_view platformName, std::string_view targetStore,
                   std::string_view appVersion) {
    Edition edition;
    // The match is exact: any other environment text counts as a device. Both platform flags below
    // depend on this one, so at most one of the three is true.
    edition.runningInSimulator = environment == "simulator";
    edition.runningInIos = !edition.runningInSimulator && platformName == "iPhone OS";
    edition.runningInAndroid = !edition.runningInSimulator && platformName == "Android";

    if (!edition.runningInSimulator) applyStore(edition, targetStore);
    // Needs the store code from applyStore. Version "1.4" for "amazon" gives "v1.4.AP"; in the
    // simulator or for "none" it ends with the dot, "v1.4.".
    edition.buildtext = "v" + std::string(appVersion) + "." + edition.storeCode;

    applyTunables(edition);
    applyFonts(edition);
    return edition;
}

Edition editionFor(const engine::DeviceProfile& device) {
    return editionFor(device.environment, device.platformName, device.targetStore, device.appVersion);
}

void applyTunables(Edition& edition) {
    // A fresh Edition supplies the defaults, so their values are kept in one place, the struct's
    // initialisers. A new tunable needs a line below, or an earlier override would survive a
    // second call.
    const Edition defaults;
    edition.removeAds = defaults.removeAds;
    edition.infinitePlays = defaults.infinitePlays;
    edition.coinsPerPlay = defaults.coinsPerPlay;
    edition.coinsPerComplete = defaults.coinsPerComplete;
    edition.initialCoins = defaults.initialCoins;
    edition.useAdLinks = defaults.useAdLinks;
    edition.removeFacebook = defaults.removeFacebook;
    edition.removeKumulos = defaults.removeKumulos;
    edition.useAnalytics = defaults.useAnalytics;
    edition.localScoretable = defaults.localScoretable;
    // Worked out from the platform flags rather than copied, since its default is false
    // everywhere; Amazon and Nook switch it off again below.
    edition.usingOpenAL = edition.runningInIos || edition.runningInSimulator;
    edition.defaultLanguage = defaults.defaultLanguage;

    if (edition.premiumAmazon) {
        applyPremium(edition);
        edition.usingOpenAL = false;
    } else if (edition.premiumNook) {
        applyPremium(edition);
        edition.useAdLinks = false;
        edition.usingOpenAL = false;
    } else if (edition.premiumSamsung) {
        applyPremium(edition);
        edition.useAdLinks = false;
    } else if (edition.dovanticChina) {
        applyPremium(edition);
        edition.useAdLinks = false;
        edition.removeFacebook = true;
        edition.removeKumulos = true;
        edition.useAnalytics = false;
        edition.localScoretable = true;
        // applyStore sets both flags together, so "zh" is reached only for an Edition whose
        // dovanticChina was set without dovanticEFIGS.
        edition.defaultLanguage = edition.dovanticEFIGS ? "en" : "zh";
    }
}

void applyFonts(Edition& edition) {
    const Edition defaults;
    if (edition.dovanticChina && !edition.dovanticEFIGS) {
        // One face replaces all three names; the other branch restores them, so changing the flags
        // and calling again leaves no Chinese face behind.
        edition.russoOne = edition.wendyOne = edition.londrinaSolid = "FZZhengHeiS-DB-GB";
    } else {
        edition.russoOne = defaults.russoOne;
        edition.wendyOne = defaults.wendyOne;
        edition.londrinaSolid = defaults.londrinaSolid;
    }
}

}  // namespace game
