// The settings overlay's desktop switches: sound and full screen stand beside the phone's two
// choices on a device with a keyboard, act at once without closing the dialog, keep their
// state in the host's desktop settings file (not in the profile), fit in every language, and
// are absent on a phone.

#include <gtest/gtest.h>

#include <string>

#include "engine/app/platform.hpp"
#include "engine/audio/recording_audio.hpp"
#include "engine/display/image.hpp"
#include "engine/display/text.hpp"
#include "engine/input/button.hpp"
#include "engine/system/files.hpp"
#include "game/popups/settingsPopup.hpp"
#include "tests/fixtures/economy_rig.hpp"

using fixtures::EconomyRig;
using game::SettingsPopup;

namespace {

SettingsPopup& openSettings(EconomyRig& r) {
    r.scenes().showOverlay(SettingsPopup::kName);
    r.advance(320);
    return dynamic_cast<SettingsPopup&>(*r.scenes().overlay());
}

void tap(EconomyRig& r, engine::Button* b) {
    ASSERT_NE(b, nullptr);
    const engine::Bounds box = b->image()->contentBounds();
    r.headless().tap((box.xMin + box.xMax) / 2, (box.yMin + box.yMax) / 2);
}

std::string storedDesktopSettings(EconomyRig& r) {
    const auto& files = r.platform().files();
    return engine::Files::read(files.documentsDir() / engine::DesktopSettings::kFileName).value_or("(none)");
}

}  // namespace

TEST(DesktopSettingsPopup, TheSwitchesActAtOnceKeepTheDialogUpAndAreStoredOnTheirOwn) {
    EconomyRig r;
    SettingsPopup& s = openSettings(r);
    ASSERT_NE(s.soundButton(), nullptr);
    ASSERT_NE(s.fullScreenButton(), nullptr);
    EXPECT_EQ(s.soundButton()->label(), "Sound: On");
    EXPECT_EQ(s.fullScreenButton()->label(), "Full Screen: Off");
    const std::string profileBefore = engine::Files::read(r.platform().files().documentsDir() / "1.bin").value_or("");

    tap(r, s.soundButton());
    EXPECT_TRUE(r.platform().audio().muted());
    EXPECT_EQ(s.soundButton()->label(), "Sound: Off");
    tap(r, s.fullScreenButton());
    EXPECT_TRUE(r.platform().desktopSettings().fullScreen);
    EXPECT_EQ(s.fullScreenButton()->label(), "Full Screen: On");
    EXPECT_EQ(storedDesktopSettings(r), "{\"fullScreen\":true,\"sound\":false}\n");
    // The profile is not where they live.
    EXPECT_EQ(engine::Files::read(r.platform().files().documentsDir() / "1.bin").value_or(""), profileBefore);

    r.advance(700);
    EXPECT_EQ(r.overlay(), SettingsPopup::kName);
    // Turned on again, the click of the press itself is heard.
    r.audio().clear();
    tap(r, s.soundButton());
    EXPECT_FALSE(r.platform().audio().muted());
    EXPECT_EQ(s.soundButton()->label(), "Sound: On");
    EXPECT_FALSE(r.audio().played().empty());

    // Closed and opened again, the labels follow the settings.
    r.platform().setFullScreen(false);
    r.headless().back();
    r.advance(700);
    openSettings(r);
    EXPECT_EQ(s.fullScreenButton()->label(), "Full Screen: Off");
}

TEST(DesktopSettingsPopup, APhoneHasNoSwitchesAndKeepsItsLongButtons) {
    engine::DeviceProfile phone = fixtures::GameRigOptions::englishSimulator();
    phone.capabilities.keyboard = false;
    EconomyRig r(phone);
    SettingsPopup& s = openSettings(r);
    EXPECT_EQ(s.soundButton(), nullptr);
    EXPECT_EQ(s.fullScreenButton(), nullptr);
    EXPECT_TRUE(r.headless().findNamed(SettingsPopup::kSoundButton).empty());
    EXPECT_DOUBLE_EQ(s.howToPlayButton()->x, 160);
    EXPECT_DOUBLE_EQ(s.howToPlayButton()->image()->width(), 200);
    EXPECT_EQ(storedDesktopSettings(r), "(none)");
}

TEST(DesktopSettingsPopup, EveryLabelFitsOnItsButtonInEveryLanguage) {
    for (const char* language : {"en", "de", "es", "fr", "it"}) {
        SCOPED_TRACE(language);
        engine::DeviceProfile device = fixtures::GameRigOptions::englishSimulator();
        device.interfaceLanguage = device.localeLanguage = language;
        EconomyRig r(device);
        SettingsPopup& s = openSettings(r);
        for (bool second : {false, true}) {
            for (engine::Button* b : {s.howToPlayButton(), s.logOutButton(), s.soundButton(), s.fullScreenButton()}) {
                ASSERT_NE(b, nullptr);
                EXPECT_NE(b->label(), "NO STRING");
                EXPECT_LE(b->labelText()->width(), b->image()->width() - 16) << b->label();
            }
            if (!second) {
                tap(r, s.soundButton());
                tap(r, s.fullScreenButton());
            }
        }
    }
}
