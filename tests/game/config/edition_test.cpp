// Every target store through the whole edition: platform and edition flags, store code, build
// text, each tunable and the fonts.
#include "game/config/edition.hpp"

#include "engine/system/device.hpp"

#include <gtest/gtest.h>

#include <string>
#include <vector>

namespace {

// The constants below fill these by position, and all are bool, so a changed order would compile
// and silently test the wrong flag.
struct Flags {
    bool simulator, ios, android, amazon, nook, samsung, china, efigs;
};

// Also filled by position: keep the order in step with the column heading over the constants.
struct Tunables {
    bool removeAds, infinitePlays;
    int coinsPerPlay, coinsPerComplete, initialCoins;
    bool useAdLinks, removeFacebook, removeKumulos, useAnalytics, localScoretable, usingOpenAL;
    std::string defaultLanguage;
};

struct Case {
    std::string name, environment, platform, store;
    Flags flags;
    std::string storeCode, buildtext;
    Tunables tunables;
};

//                                 ads    plays  play cmpl init links  fb     kum    anal   local  openAL lang
const Tunables kPlainAL{          false, false, 2,   5,   0,   true,  false, false, true,  false, true,  "en"};
// Differs from kPlainAL only in usingOpenAL, which is off for Android and for devices of other
// platforms.
const Tunables kPlain{            false, false, 2,   5,   0,   true,  false, false, true,  false, false, "en"};
// Used for Amazon on both Android and iOS, so OpenAL is off even on iOS, unlike the Apple and
// Samsung rows there.
const Tunables kAmazon{           true,  true,  5,   10,  100, true,  false, false, true,  false, false, "en"};
const Tunables kNook{             true,  true,  5,   10,  100, false, false, false, true,  false, false, "en"};
const Tunables kSamsungAndroid{   true,  true,  5,   10,  100, false, false, false, true,  false, false, "en"};
// Samsung on iOS keeps OpenAL on; everything else equals kSamsungAndroid.
const Tunables kSamsungIos{       true,  true,  5,   10,  100, false, false, false, true,  false, true,  "en"};
// The one set here that turns off Facebook, Kumulos and analytics and keeps scores in a local
// table. The language is still "en" because its row also sets the efigs flag.
const Tunables kDovanticAndroid{  true,  true,  5,   10,  100, false, true,  true,  false, true,  false, "en"};

//                       sim    ios    andr   amzn   nook   sams   china  efigs
const Flags kSimulator{  true,  false, false, false, false, false, false, false};
const Flags kIos{        false, true,  false, false, false, false, false, false};
const Flags kAndroid{    false, false, true,  false, false, false, false, false};
// A device that is neither iOS nor Android sets no platform flag at all, and it doesn't count as
// the simulator either.
const Flags kOtherDevice{false, false, false, false, false, false, false, false};

// Takes the flags by value, so the shared constants stay unchanged. Calls can be nested to set two
// flags, as the Dovantic row does.
Flags with(Flags flags, bool Flags::*member) {
    flags.*member = true;
    return flags;
}

// Must stay below the constants: objects in one file are initialised in order, and this list
// copies them. The store code depends on the store and not on the platform, so OtherPlatformDevice
// gets "GF" without any flag. A simulator ignores its store, and an unknown or differently cased
// name leaves the code empty.
const std::vector<Case> kCases = {
    {"Simulator", "simulator", "Linux", "", kSimulator, "", "v1.4.2.", kPlainAL},
    {"SimulatorIgnoresStore", "simulator", "Android", "amazon", kSimulator, "", "v1.4.2.", kPlainAL},
    {"Apple", "device", "iPhone OS", "apple", kIos, "IF", "v1.4.2.IF", kPlainAL},
    {"Google", "device", "Android", "google", kAndroid, "GF", "v1.4.2.GF", kPlain},
    {"AmazonAndroid", "device", "Android", "amazon", with(kAndroid, &Flags::amazon), "AP", "v1.4.2.AP", kAmazon},
    {"AmazonIos", "device", "iPhone OS", "amazon", with(kIos, &Flags::amazon), "AP", "v1.4.2.AP", kAmazon},
    {"Nook", "device", "Android", "nook", with(kAndroid, &Flags::nook), "NP", "v1.4.2.NP", kNook},
    {"NookIos", "device", "iPhone OS", "nook", with(kIos, &Flags::nook), "NP", "v1.4.2.NP", kNook},
    {"Samsung", "device", "Android", "samsung", with(kAndroid, &Flags::samsung), "SP", "v1.4.2.SP", kSamsungAndroid},
    {"SamsungIosKeepsOpenAL", "device", "iPhone OS", "samsung", with(kIos, &Flags::samsung), "SP", "v1.4.2.SP",
     kSamsungIos},
    {"NoneIsDovanticWithEfigs", "device", "Android", "none", with(with(kAndroid, &Flags::china), &Flags::efigs), "",
     "v1.4.2.", kDovanticAndroid},
    {"UnknownStore", "device", "Android", "huawei", kAndroid, "", "v1.4.2.", kPlain},
    {"StoreNamesAreCaseSensitive", "device", "Android", "Google", kAndroid, "", "v1.4.2.", kPlain},
    {"EmptyStoreOnDevice", "device", "iPhone OS", "", kIos, "", "v1.4.2.", kPlainAL},
    {"OtherPlatformDevice", "device", "Linux", "google", kOtherDevice, "GF", "v1.4.2.GF", kPlain},
};

class EditionByStore : public ::testing::TestWithParam<Case> {};

TEST_P(EditionByStore, SetsFlagsCodeTunablesAndFonts) {
    const Case& c = GetParam();
    // The version must match the one written into each expected buildtext.
    const game::Edition e = game::editionFor(c.environment, c.platform, c.store, "1.4.2");

    EXPECT_EQ(e.runningInSimulator, c.flags.simulator);
    EXPECT_EQ(e.runningInIos, c.flags.ios);
    EXPECT_EQ(e.runningInAndroid, c.flags.android);
    EXPECT_EQ(e.premiumAmazon, c.flags.amazon);
    EXPECT_EQ(e.premiumNook, c.flags.nook);
    EXPECT_EQ(e.premiumSamsung, c.flags.samsung);
    EXPECT_EQ(e.dovanticChina, c.flags.china);
    EXPECT_EQ(e.dovanticEFIGS, c.flags.efigs);

    EXPECT_EQ(e.storeCode, c.storeCode);
    // Built as "v", the version, a dot and the store code. The dot stays when the code is empty:
    // "v1.4.2." against "v1.4.2.GF".
    EXPECT_EQ(e.buildtext, c.buildtext);

    const Tunables& t = c.tunables;
    EXPECT_EQ(e.removeAds, t.removeAds);
    EXPECT_EQ(e.infinitePlays, t.infinitePlays);
    EXPECT_EQ(e.coinsPerPlay, t.coinsPerPlay);
    EXPECT_EQ(e.coinsPerComplete, t.coinsPerComplete);
    EXPECT_EQ(e.initialCoins, t.initialCoins);
    EXPECT_EQ(e.useAdLinks, t.useAdLinks);
    EXPECT_EQ(e.removeFacebook, t.removeFacebook);
    EXPECT_EQ(e.removeKumulos, t.removeKumulos);
    EXPECT_EQ(e.useAnalytics, t.useAnalytics);
    EXPECT_EQ(e.localScoretable, t.localScoretable);
    EXPECT_EQ(e.usingOpenAL, t.usingOpenAL);
    EXPECT_EQ(e.defaultLanguage, t.defaultLanguage);

    // Every store a build can target keeps the game's own faces.
    EXPECT_EQ(e.russoOne, "Russo One");
    EXPECT_EQ(e.wendyOne, "Wendy One");
    EXPECT_EQ(e.londrinaSolid, "Londrina Solid");
}

INSTANTIATE_TEST_SUITE_P(Stores, EditionByStore, ::testing::ValuesIn(kCases),
                         [](const ::testing::TestParamInfo<Case>& param) { return param.param.name; });

TEST(Edition, ChineseOnlyVariantUsesChineseDefaultsAndFace) {
    // No store selects it; it is reached by setting the flag alone.
    game::Edition e = game::editionFor("device", "Android", "google", "2.0");
    // editionFor() left "GF" here; the Dovantic row in kCases has an empty code, so this matches
    // that edition apart from its efigs flag.
    e.storeCode.clear();
    e.dovanticChina = true;
    // Setting a flag changes nothing by itself. The tunables and fonts are worked out from the
    // flags when these two functions run, so both must be called again after each change.
    game::applyTunables(e);
    game::applyFonts(e);
    EXPECT_EQ(e.defaultLanguage, "zh");
    EXPECT_EQ(e.russoOne, "FZZhengHeiS-DB-GB");
    EXPECT_EQ(e.wendyOne, "FZZhengHeiS-DB-GB");
    EXPECT_EQ(e.londrinaSolid, "FZZhengHeiS-DB-GB");
    // The local score table and the removal of Kumulos follow the china flag alone; the Dovantic
    // row expects the same values with efigs set.
    EXPECT_TRUE(e.localScoretable);
    EXPECT_TRUE(e.removeKumulos);

    // With the EFIGS flag back on, English and the game's faces return.
    e.dovanticEFIGS = true;
    game::applyTunables(e);
    // The faces were replaced by the first pass, so applyFonts() has to write the game's own names
    // back, not merely override them for Chinese.
    game::applyFonts(e);
    EXPECT_EQ(e.defaultLanguage, "en");
    EXPECT_EQ(e.londrinaSolid, "Londrina Solid");
}

TEST(Edition, TunablesStartFromTheirDefaultsEachTime) {
    game::Edition e = game::editionFor("device", "Android", "amazon", "2.0");
    // Confirms that the Amazon values were in force first; otherwise the checks below could pass
    // without any reset.
    ASSERT_EQ(e.initialCoins, 100);
    e.premiumAmazon = false;
    // Running it again must reset every value before applying the flags. Without that, the Amazon
    // amounts would survive the cleared flag: 5 coins per play instead of 2, 10 per complete
    // instead of 5, and 100 initial coins instead of 0.
    game::applyTunables(e);
    EXPECT_FALSE(e.removeAds);
    EXPECT_FALSE(e.infinitePlays);
    EXPECT_EQ(e.coinsPerPlay, 2);
    EXPECT_EQ(e.coinsPerComplete, 5);
    EXPECT_EQ(e.initialCoins, 0);
}

// The overload that takes a device profile must carry over environment, platform, store and
// version; each one shows in a check below.
TEST(Edition, FromDeviceProfile) {
    engine::DeviceProfile device;
    device.environment = "device";
    device.platformName = "Android";
    device.targetStore = "nook";
    device.appVersion = "3.1";
    const game::Edition e = game::editionFor(device);
    EXPECT_TRUE(e.runningInAndroid);
    EXPECT_TRUE(e.premiumNook);
    EXPECT_EQ(e.buildtext, "v3.1.NP");

    // A profile left at the engine's defaults counts as the simulator, not as a device without a
    // store.
    EXPECT_TRUE(game::editionFor(engine::defaultDeviceProfile()).runningInSimulator);
}

}  // namespace
