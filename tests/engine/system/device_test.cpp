/*
 * Checks how a DeviceProfile is built from defaults and the locale variables, from JSON text, and
 * from the named files in the devices folder. Parsing and loading give back a result holding a
 * profile or an error text, so the tests check the profile before they look inside it. Most tests
 * walk a table of inputs and expected values. The locale test changes the environment of the whole
 * process and relies on ScopedEnv to put it back after each row.
 */
#include "engine/system/device.hpp"

#include <gtest/gtest.h>

#include <cstdlib>
#include <random>

namespace {

using engine::DeviceProfile;
using engine::loadDeviceProfile;
using engine::parseDeviceProfile;

const std::filesystem::path kDevices = std::filesystem::path(QUILLOW_TEST_SOURCE_DIR) / "devices";

// Sets a variable, or unsets it when value is null, and restores the earlier state on destruction.
// The optional keeps "was not set" apart from "was set to an empty text". Only the pointer to the
// name is kept, so the name has to outlive the object; the tests pass literals.
class ScopedEnv {
public:
    ScopedEnv(const char* name, const char* value) : name_(name) {
        // The old value is copied before the change, because setenv and unsetenv may invalidate
        // the pointer that getenv returned.
        if (const char* old = std::getenv(name)) old_ = old;
        value ? setenv(name, value, 1) : unsetenv(name);
    }
    ~ScopedEnv() { old_ ? setenv(name_, old_->c_str(), 1) : unsetenv(name_); }

private:
    const char* name_;
    std::optional<std::string> old_;
};

TEST(DeviceProfile, DefaultIsTheSimulator) {
    DeviceProfile p = engine::defaultDeviceProfile();
    EXPECT_EQ(p.environment, "simulator");
    EXPECT_EQ(p.platformName, "Linux");
    EXPECT_EQ(p.targetStore, "");
    EXPECT_FALSE(p.appVersion.empty());
    EXPECT_EQ(p.deviceId.size(), 32u);
    EXPECT_EQ(p.deviceId, engine::defaultDeviceProfile().deviceId) << "stable from run to run";
    EXPECT_EQ(p.screen.width, 640);
    EXPECT_EQ(p.screen.height, 960);
    EXPECT_TRUE(p.services.is_object());
}

TEST(DeviceProfile, DefaultLanguagesComeFromTheLocale) {
    struct Case {
        const char *lcAll, *lcMessages, *lang;
        std::string interface, locale, country;
    };
    // LC_ALL wins over both others; LC_MESSAGES affects only the interface language. In the third
    // row the interface is "it" from LC_MESSAGES, while locale "en" and country "GB" come from
    // LANG. Encoding and "@" suffixes are dropped. C, POSIX, nothing set and a malformed value all
    // give "en" without a country, and "pt" shows that a language may stand alone.
    const Case cases[] = {
        {nullptr, nullptr, "de_DE.UTF-8", "de", "de", "DE"},
        {nullptr, nullptr, "fr_CA.UTF-8@euro", "fr", "fr", "CA"},
        {nullptr, "it_IT.UTF-8", "en_GB.UTF-8", "it", "en", "GB"},
        {"es_ES.UTF-8", "it_IT", "en_GB", "es", "es", "ES"},
        {nullptr, nullptr, "C.UTF-8", "en", "en", ""},
        {nullptr, nullptr, "POSIX", "en", "en", ""},
        {nullptr, nullptr, nullptr, "en", "en", ""},
        {nullptr, nullptr, "pt", "pt", "pt", ""},
        {nullptr, nullptr, "../../x", "en", "en", ""},
    };
    for (const Case& c : cases) {
        // All three are set or unset in every row, so the locale of the machine running the test
        // cannot leak in. They are restored at the end of each pass.
        ScopedEnv a("LC_ALL", c.lcAll), m("LC_MESSAGES", c.lcMessages), l("LANG", c.lang);
        DeviceProfile p = engine::defaultDeviceProfile();
        EXPECT_EQ(p.interfaceLanguage, c.interface) << (c.lang ? c.lang : "-");
        EXPECT_EQ(p.localeLanguage, c.locale) << (c.lang ? c.lang : "-");
        EXPECT_EQ(p.localeCountry, c.country) << (c.lang ? c.lang : "-");
    }
}

TEST(DeviceProfile, EveryShippedProfileLoads) {
    struct Case {
        std::string name, environment, platform, store;
        int width, height;
    };
    const Case cases[] = {
        {"simulator", "simulator", "Linux", "", 640, 960},
        {"phone-320x480", "device", "iPhone OS", "apple", 320, 480},
        {"phone-640x1136", "device", "iPhone OS", "apple", 640, 1136},
        {"tablet-768x1024", "device", "iPhone OS", "apple", 768, 1024},
        {"android-de", "device", "Android", "google", 480, 800},
        {"ios-en", "device", "iPhone OS", "apple", 640, 960},
        {"amazon", "device", "Android", "amazon", 600, 1024},
        {"china-none", "device", "Android", "none", 480, 854},
    };
    for (const Case& c : cases) {
        auto r = loadDeviceProfile(c.name, kDevices);
        // ASSERT rather than EXPECT, since the lines below dereference the profile.
        ASSERT_TRUE(r.profile) << r.error;
        EXPECT_EQ(r.profile->name, c.name);
        EXPECT_EQ(r.profile->environment, c.environment) << c.name;
        EXPECT_EQ(r.profile->platformName, c.platform) << c.name;
        EXPECT_EQ(r.profile->targetStore, c.store) << c.name;
        EXPECT_EQ(r.profile->screen.width, c.width) << c.name;
        EXPECT_EQ(r.profile->screen.height, c.height) << c.name;
        // Only the desktop has a keyboard; no phone or tablet profile shows keys.
        EXPECT_EQ(r.profile->capabilities.keyboard, c.environment == "simulator") << c.name;
    }
    // The desktop as a phone of the Google edition (what scripts/play runs) keeps its keyboard.
    EXPECT_TRUE(loadDeviceProfile("desktop", kDevices).profile.value().capabilities.keyboard);
    auto de = loadDeviceProfile("android-de", kDevices).profile.value();
    EXPECT_EQ(de.localeLanguage, "de");
    EXPECT_EQ(de.interfaceLanguage, "de-DE");
    EXPECT_TRUE(de.capabilities.canSendSms);
}

TEST(DeviceProfile, MissingFieldsKeepTheDefaults) {
    // Objects are merged field by field, not replaced whole: naming canSendSms leaves canSendMail
    // at its default of true, and the absent screen keeps its width of 640. The contents of
    // services stay readable as JSON.
    auto r = parseDeviceProfile(R"({"targetStore":"nook","capabilities":{"canSendSms":true},
                                    "services":{"ads":{"primaryFails":true}}})",
                                "nook", "devices/nook.json");
    ASSERT_TRUE(r.profile) << r.error;
    EXPECT_EQ(r.profile->targetStore, "nook");
    EXPECT_EQ(r.profile->environment, "simulator");
    EXPECT_TRUE(r.profile->capabilities.canSendSms);
    EXPECT_TRUE(r.profile->capabilities.canSendMail);
    EXPECT_EQ(r.profile->screen.width, 640);
    EXPECT_EQ(r.profile->services["ads"]["primaryFails"], true);
}

TEST(DeviceProfile, TheKeyboardFollowsTheEnvironmentUnlessTheProfileNamesIt) {
    struct Case {
        const char* text;
        bool keyboard;
    };
    // A keyboard named in the profile beats the one implied by the environment: "device" alone
    // gives false, and "device" with keyboard true gives true. The last row names the environment
    // after the keyboard, so the order of the fields must not matter either.
    const Case cases[] = {
        {R"({})", true},
        {R"({"environment":"device"})", false},
        {R"({"environment":"device","capabilities":{"keyboard":true}})", true},
        {R"({"capabilities":{"keyboard":false}})", false},
        {R"({"capabilities":{"keyboard":false},"environment":"simulator"})", false},
    };
    for (const Case& c : cases) {
        auto r = parseDeviceProfile(c.text, "k", "devices/k.json");
        ASSERT_TRUE(r.profile) << r.error;
        EXPECT_EQ(r.profile->capabilities.keyboard, c.keyboard) << c.text;
    }
    // Numbers do not pass for booleans: 1 is an error, not true.
    auto bad = parseDeviceProfile(R"({"capabilities":{"keyboard":1}})", "k", "devices/k.json");
    EXPECT_EQ(bad.error, "devices/k.json: field \"capabilities.keyboard\" must be true or false");
}

TEST(DeviceProfile, ErrorsNameTheFileAndTheField) {
    struct Case {
        std::string text, error;
    };
    // Nested fields are named by their dotted path. A misspelled field such as "screan" is an
    // error too, so a typing mistake cannot quietly leave a default in force.
    const Case cases[] = {
        {R"({"screen":{"width":"wide"}})", "devices/x.json: field \"screen.width\" must be a number"},
        {R"({"screen":{"width":0}})", "devices/x.json: field \"screen.width\" must be a whole number of pixels"},
        {R"({"screen":{"height":480.5}})", "devices/x.json: field \"screen.height\" must be a whole number"},
        {R"({"screen":[320,480]})", "devices/x.json: field \"screen\" must be an object"},
        {R"({"environment":"phone"})", "devices/x.json: field \"environment\" must be \"simulator\" or \"device\""},
        {R"({"targetStore":7})", "devices/x.json: field \"targetStore\" must be a text"},
        {R"({"capabilities":{"canSendSms":"yes"}})",
         "devices/x.json: field \"capabilities.canSendSms\" must be true or false"},
        {R"({"language":{"interface":null}})", "devices/x.json: field \"language.interface\" must be a text"},
        {R"({"screan":{}})", "devices/x.json: unknown field \"screan\""},
        {R"({"capabilities":{"canSendFax":true}})", "devices/x.json: unknown field \"capabilities.canSendFax\""},
        {R"({"services":3})", "devices/x.json: field \"services\" must be an object"},
        {R"([1,2])", "devices/x.json: the profile must be a JSON object"},
        {R"({"screen":)", "devices/x.json: not valid JSON"},
    };
    for (const Case& c : cases) {
        auto r = parseDeviceProfile(c.text, "x", "devices/x.json");
        EXPECT_FALSE(r.profile) << c.text;
        // Only the beginning is compared, so a message may go on with details, such as what the
        // JSON parser found, without breaking the row.
        EXPECT_EQ(r.error.substr(0, c.error.size()), c.error) << r.error;
    }
}

TEST(DeviceProfile, LoadingNamesTheFile) {
    auto missing = loadDeviceProfile("no-such-phone", kDevices);
    EXPECT_FALSE(missing.profile);
    // The file is named relative to the project, not by the full path in kDevices.
    EXPECT_EQ(missing.error.rfind("devices/no-such-phone.json: ", 0), 0u) << missing.error;
    // A profile name is a plain file name: parent folders, absolute paths, the empty name, a
    // leading dot and a slash are all refused with a message.
    for (const std::string bad : {"../CMakeLists", "/etc/passwd", "", ".hidden", "a/b"}) {
        auto r = loadDeviceProfile(bad, kDevices);
        EXPECT_FALSE(r.profile) << bad;
        EXPECT_NE(r.error.find("device profile"), std::string::npos) << r.error;
    }
}

TEST(DeviceProfile, ArbitraryBytesGiveAnError) {
    // The fixed seed repeats the same inputs on each run with the same standard library, so a
    // failure can be reproduced.
    std::mt19937 gen(3);
    std::uniform_int_distribution<int> byte(0, 255);
    for (int i = 0; i < 500; ++i) {
        // The valid beginning takes the parser into a field value before the 20 random bytes
        // start.
        std::string text = R"({"screen":{"width":)";
        for (int k = 0; k < 20; ++k) text += static_cast<char>(byte(gen));
        auto r = parseDeviceProfile(text, "x", "devices/x.json");
        // Either outcome is accepted as long as a missing profile comes with an error text. An
        // exception that escaped the parser would fail the test as well.
        EXPECT_TRUE(r.profile || !r.error.empty());
    }
}

}  // namespace
