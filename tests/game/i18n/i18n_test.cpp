// Choosing the player's language and fetching texts, against small tables written by the test
// (and once against the shipped tables).
#include "game/scripts/lib_i18n.hpp"

#include "engine/core/log.hpp"
#include "engine/system/device.hpp"
#include "engine/system/files.hpp"
#include "game/config/buildSettings.hpp"
#include "game/config/edition.hpp"

#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <regex>
#include <string>

namespace {

namespace fs = std::filesystem;

// A resource directory holding assets/strings with a few tables, one of them broken.
class StringsFolder {
public:
    StringsFolder() {
        const auto* test = ::testing::UnitTest::GetInstance()->current_test_info();
        root_ = fs::path(::testing::TempDir()) / ("i18n_" + std::string(test->test_suite_name()) + "_" + test->name());
        fs::remove_all(root_);
        fs::create_directories(root_ / "assets" / "strings");
        write("en", R"({"PLAY": "PLAY", "hello": "Hello", "link": "Go to <LINK> or <LINK>", "only": "English only"})");
        write("de", R"({"PLAY": "SPIELEN", "hello": "Hallo", "link": "Geh zu <LINK>"})");
        write("fr", R"({"PLAY": "JOUER", "hello": "Bonjour"})");
        write("it", R"({"PLAY": "GIOCA", "hello": )");  // cut off mid-file
        write("nl", R"(["SPELEN", "Hallo"])");  // JSON, but not a table
        write("es", R"({"PLAY": "JUGAR", "hello": 7})");  // one entry is not a text
        // Something a language code must never reach.
        std::ofstream(root_ / "assets" / "secret.json") << R"({"PLAY": "LEAKED"})";
    }
    ~StringsFolder() {
        std::error_code ec;
        fs::remove_all(root_, ec);
    }

    const fs::path& root() const { return root_; }
    engine::Files files() const { return engine::Files(engine::Directories::under(root_ / "data", root_)); }

private:
    void write(const std::string& code, const std::string& text) {
        std::ofstream(root_ / "assets" / "strings" / (code + ".json")) << text;
    }
    fs::path root_;
};

engine::DeviceProfile deviceWith(std::string platform, std::string interfaceLanguage, std::string localeLanguage) {
    engine::DeviceProfile device;
    device.environment = platform == "Linux" ? "simulator" : "device";
    device.platformName = std::move(platform);
    device.interfaceLanguage = std::move(interfaceLanguage);
    device.localeLanguage = std::move(localeLanguage);
    return device;
}

struct LanguageCase {
    std::string name;
    std::string platform, interfaceLanguage, localeLanguage, defaultLanguage;
    std::string detected;  // the code written to the log
    std::string current;  // the language chosen
    std::string play;  // the text of "PLAY" afterwards
    std::string extraLogLine;  // a further line expected, or empty for none
};

const LanguageCase kLanguageCases[] = {
    {"GermanAndroidReadsTheLocale", "Android", "en", "DE", "en", "de", "de", "SPIELEN", ""},
    {"AndroidIgnoresTheInterfaceLanguage", "Android", "de", "en", "en", "en", "en", "PLAY", ""},
    {"GermanIphone", "iPhone OS", "de", "en", "en", "de", "de", "SPIELEN", ""},
    {"GermanSimulatorUpperCase", "Linux", "DE", "en", "en", "de", "de", "SPIELEN", ""},
    {"PortugueseHasNoTable", "iPhone OS", "pt", "pt", "en", "pt", "en", "PLAY", ""},
    {"PortugueseFallsBackToTheEditionDefault", "Android", "en", "pt", "de", "pt", "de", "SPIELEN", ""},
    {"RegionalFrenchIsNoExactMatch", "iPhone OS", "fr-CA", "fr", "en", "fr_ca", "en", "PLAY", ""},
    {"RegionalFrenchOnAndroidIsFrench", "Android", "fr-CA", "fr", "en", "fr", "fr", "JOUER", ""},
    {"BrokenTableCountsAsMissing", "iPhone OS", "it", "it", "en", "it", "en", "PLAY",
     "String table assets/strings/it.json is not valid JSON and is not used"},
    {"TableThatIsNotAnObject", "Android", "en", "nl", "en", "nl", "en", "PLAY",
     "String table assets/strings/nl.json is not a JSON object and is not used"},
    {"EntriesThatAreNotTextsAreLeftOut", "iPhone OS", "es", "es", "en", "es", "es", "JUGAR",
     "String table assets/strings/es.json: 1 entries are not texts and are left out"},
    {"CodeThatLooksLikeAPath", "iPhone OS", "../secret", "en", "en", "../secret", "en", "PLAY", ""},
};

class LanguageChoice : public ::testing::TestWithParam<LanguageCase> {};

TEST_P(LanguageChoice, PicksTheTableOfTheDevice) {
    const LanguageCase& c = GetParam();
    StringsFolder folder;
    const engine::Files files = folder.files();
    const engine::DeviceProfile device = deviceWith(c.platform, c.interfaceLanguage, c.localeLanguage);
    game::I18n i18n(files, device);

    engine::LogCapture log;
    i18n.init("assets/strings", c.defaultLanguage);

    EXPECT_EQ(i18n.currentLanguageName(), c.current);
    EXPECT_EQ(i18n.getString("PLAY"), c.play);
    std::vector<std::string> expected{"detected language is " + c.detected};
    if (!c.extraLogLine.empty()) expected.push_back(c.extraLogLine);
    EXPECT_EQ(log.lines(), expected);
}

INSTANTIATE_TEST_SUITE_P(Devices, LanguageChoice, ::testing::ValuesIn(kLanguageCases),
                         [](const ::testing::TestParamInfo<LanguageCase>& param) { return param.param.name; });

class I18nTexts : public ::testing::Test {
protected:
    StringsFolder folder;
    engine::Files files = folder.files();
    engine::DeviceProfile device = deviceWith("iPhone OS", "de", "de");
    game::I18n i18n{files, device};
};

TEST_F(I18nTexts, MissingKeyIsNoStringWithoutALogLine) {
    i18n.init("assets/strings", "en");
    engine::LogCapture log;
    EXPECT_EQ(i18n.getString("only"), "NO STRING");  // in English, not in German
    EXPECT_EQ(i18n.getString("no such key"), "NO STRING");
    EXPECT_EQ(i18n.getString(""), "NO STRING");
    EXPECT_TRUE(log.lines().empty());
}

TEST_F(I18nTexts, NamedLanguageLeavesTheCurrentOneAlone) {
    i18n.init("assets/strings", "en");
    EXPECT_EQ(i18n.getString("hello", "fr"), "Bonjour");
    EXPECT_EQ(i18n.getString("hello", "en"), "Hello");
    EXPECT_EQ(i18n.currentLanguageName(), "de");
    EXPECT_EQ(i18n.getString("hello"), "Hallo");

    engine::LogCapture log;
    EXPECT_EQ(i18n.getString("hello", "pt"), "NO STRING");
    EXPECT_EQ(log.lines(), std::vector<std::string>{"Language not supported: pt"});
    EXPECT_EQ(i18n.getString("hello"), "Hallo");
}

TEST_F(I18nTexts, GetLanguageLoadsAndSwitches) {
    i18n.init("assets/strings", "en");
    const game::I18n::StringTable* french = i18n.getLanguage("fr");
    ASSERT_NE(french, nullptr);
    EXPECT_EQ(french->at("PLAY"), "JOUER");
    EXPECT_EQ(i18n.currentLanguageName(), "fr");
    EXPECT_EQ(i18n.getString("PLAY"), "JOUER");
    // An already loaded table is only handed out.
    EXPECT_EQ(i18n.getLanguage("fr"), french);
    EXPECT_EQ(i18n.getLanguage("pt"), nullptr);
    EXPECT_EQ(i18n.currentLanguageName(), "fr");
}

TEST_F(I18nTexts, BrokenTableIsReportedOnce) {
    i18n.init("assets/strings", "en");
    engine::LogCapture log;
    EXPECT_EQ(i18n.getLanguage("it"), nullptr);
    EXPECT_EQ(i18n.getString("PLAY", "it"), "NO STRING");
    EXPECT_EQ(i18n.getString("PLAY", "it"), "NO STRING");
    EXPECT_EQ(log.count("it.json"), 1);
    EXPECT_EQ(log.count("Language not supported: it"), 2);
}

TEST_F(I18nTexts, SettingTextsAreFilledEverywhere) {
    i18n.init("assets/strings", "en", {{"<LINK>", "http://127.0.0.1/app"}});
    EXPECT_EQ(i18n.getString("link"), "Geh zu http://127.0.0.1/app");
    EXPECT_EQ(i18n.getString("link", "en"), "Go to http://127.0.0.1/app or http://127.0.0.1/app");
}

TEST_F(I18nTexts, WithoutADefaultTableEveryTextIsNoString) {
    device = deviceWith("iPhone OS", "pt", "pt");
    engine::LogCapture log;
    i18n.init("assets/strings", "zh");
    EXPECT_EQ(i18n.currentLanguageName(), "zh");
    EXPECT_EQ(i18n.getString("PLAY"), "NO STRING");
    EXPECT_TRUE(log.contains("Language not supported: zh"));
}

TEST(I18nShippedTables, GermanDeviceGetsGermanTexts) {
    const engine::Files files(engine::Directories::under(fs::path(::testing::TempDir()) / "i18n_shipped",
                                                         fs::path(QUILLOW_TEST_SOURCE_DIR)));
    const engine::DeviceProfile device = deviceWith("Android", "en", "de");
    const game::BuildSettings settings = game::buildSettingsFor(game::editionFor(device));
    game::I18n i18n(files, device);
    i18n.init("assets/strings", "en", settings.stringPlaceholders());
    EXPECT_EQ(i18n.getString("PLAY"), "SPIELEN");
    EXPECT_EQ(i18n.getString("EndweekNotification", "en"), "Time is runing out. Better your score!");
    const std::string mail = i18n.getString("HighScoreEmailBody");
    EXPECT_NE(mail.find("<a href=\"" + settings.appCentreUrl + "\">" + settings.appCentreUrl + "</a>"), std::string::npos)
        << mail;

    // Once the settings are filled in, only the placeholders the callers fill are left.
    const std::regex placeholder("<[A-Z]+>");
    for (const char* code : {"en", "de", "es", "fr", "it"}) {
        const game::I18n::StringTable* table = i18n.getLanguage(code);
        ASSERT_NE(table, nullptr) << code;
        for (const auto& [key, text] : *table) {
            for (auto it = std::sregex_iterator(text.begin(), text.end(), placeholder); it != std::sregex_iterator();
                 ++it) {
                EXPECT_TRUE(it->str() == "<SCORE>" || it->str() == "<NAME>" || it->str() == "<RANK>")
                    << code << ": " << key << " keeps " << it->str();
            }
        }
    }
}

}  // namespace
