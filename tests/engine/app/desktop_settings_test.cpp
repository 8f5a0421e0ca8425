// The desktop's own settings file: read over the defaults value by value, written whole, and
// applied by the platform (sound muted, full screen) only on a device with a keyboard.

#include "engine/app/desktop_settings.hpp"

#include <gtest/gtest.h>

#include <string>

#include "engine/app/headless.hpp"
#include "engine/core/log.hpp"
#include "engine/system/files.hpp"
#include "tests/fixtures/temp_dir.hpp"

using engine::DesktopSettings;

namespace {

// A throwaway directory with Files rooted in it. `root` must stay declared before `files`: members
// are initialised in declaration order, and `files` is built from `root.path()`.
struct Folder {
    fixtures::TempDir root{"quillow-desktop"};
    engine::Files files{engine::Directories::under(root.path(), root.path())};
    // ASSERT_TRUE returns from this helper only, so after a failed write the test is marked failed
    // but its body still goes on.
    void write(const std::string& text) {
        ASSERT_TRUE(files.write(files.documentsDir() / DesktopSettings::kFileName, text));
    }
    // The raw text of the settings file, so that a test can compare its exact bytes; "(none)"
    // stands for a file that cannot be read.
    std::string stored() {
        return engine::Files::read(files.documentsDir() / DesktopSettings::kFileName).value_or("(none)");
    }
};

}  // namespace

TEST(DesktopSettings, EachReadableValueIsTakenAndEachUnusableOneKeepsItsDefault) {
    struct Case {
        const char* text;  // nullptr: no file
        DesktopSettings expected;
        bool logs;
    };
    // A missing file is silent, while a missing key, a value of the wrong type or unusable text
    // logs a single line. In the fourth row `"sound": 0` is not a boolean, so sound keeps its
    // default of true, yet fullScreen is still taken from the same file.
    const Case cases[] = {
        {nullptr, {.sound = true, .fullScreen = false}, false},
        {R"({"sound": false, "fullScreen": true})", {.sound = false, .fullScreen = true}, false},
        {R"({"sound": false})", {.sound = false, .fullScreen = false}, true},
        {R"({"sound": 0, "fullScreen": true, "other": 1})", {.sound = true, .fullScreen = true}, true},
        {R"([true, true])", {}, true},
        {"not json", {}, true},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.text ? c.text : "(no file)");
        Folder f;
        if (c.text) f.write(c.text);
        // Capturing starts after the file is written, so only what `load` logs is counted.
        engine::LogCapture cap;
        EXPECT_EQ(DesktopSettings::load(f.files), c.expected);
        EXPECT_EQ(cap.lines().size(), c.logs ? 1u : 0u);
    }
}

TEST(DesktopSettings, WhatIsSavedLoadsBack) {
    Folder f;
    const DesktopSettings s{.sound = false, .fullScreen = true};
    ASSERT_TRUE(s.save(f.files));
    EXPECT_EQ(DesktopSettings::load(f.files), s);
    // The exact text pins the format: keys in alphabetical order, no spaces, a newline at the end.
    EXPECT_EQ(f.stored(), "{\"fullScreen\":true,\"sound\":false}\n");
}

TEST(DesktopSettings, TheDesktopPlatformAppliesAndKeepsThemAndAPhoneNeitherReadsNorWrites) {
    for (bool keyboard : {true, false}) {
        SCOPED_TRACE(keyboard ? "desktop" : "phone");
        fixtures::TempDir root{"quillow-desktop-platform"};
        engine::DeviceProfile device = engine::defaultDeviceProfile();
        device.capabilities.keyboard = keyboard;
        const auto documents = root.path() / "documents";
        std::filesystem::create_directories(documents);
        {
            // The file has to be there before Headless is constructed, because the checks below
            // expect its values without any further call.
            engine::Files files{engine::Directories::under(root.path(), root.path())};
            ASSERT_TRUE(files.write(documents / DesktopSettings::kFileName, R"({"sound": false, "fullScreen": true})"));
        }
        engine::Headless h({.device = device, .dataDir = root.path()});
        engine::Platform& p = h.platform();
        // The file says muted and full screen, so `keyboard` is itself the expected value: true
        // where the file was applied, false where the defaults stayed.
        EXPECT_EQ(p.offersDesktopSettings(), keyboard);
        EXPECT_EQ(p.audio().muted(), keyboard);
        EXPECT_EQ(p.desktopSettings().fullScreen, keyboard);

        // Both kinds of device obey the setters at run time; they differ in whether the change
        // reaches the file.
        p.setSoundOn(true);
        EXPECT_FALSE(p.audio().muted());
        p.setFullScreen(false);
        const std::string stored =
            engine::Files::read(documents / DesktopSettings::kFileName).value_or("(none)");
        if (keyboard) {
            EXPECT_EQ(stored, "{\"fullScreen\":false,\"sound\":true}\n");
        } else {
            EXPECT_EQ(stored, R"({"sound": false, "fullScreen": true})");  // untouched
        }
    }
}
