// Choosing the player's language and fetching texts, against small tables written by the test
// (and once against the shipped tables).
#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <regex>
#include <set>
#include <string>
#include <utility>
#include <vector>

#include "engine/core/log.hpp"
#include "engine/system/device.hpp"
#include "engine/system/files.hpp"
#include "game/config/buildSettings.hpp"
#include "game/config/edition.hpp"
#include "game/scripts/lib_i18n.hpp"

namespace {

namespace fs = std::filesystem;

// A resource directory holding assets/strings with a few tables, one of them broken.
class StringsFolder {
public:
    // The folder is named after the running test, so no two tests share one. A parameterised test
    // has slashes in both names, which makes the path several levels deep, hence
    // create_directories. current_test_info() is null when no test runs, so build this object in a
    // test body or as a fixture member. The remove_all clears what an interrupted run may have
    // left behind.
    StringsFolder() {
        const auto* test = ::testing::UnitTest::GetInstance()->current_test_info();
        root_ = fs::path(::testing::TempDir()) / ("i18n_" + std::string(test->test_suite_name()) + "_" + test->name());
        fs::remove_all(root_);
        fs::create_directories(root_ / "assets" / "strings");
        // "only" is missing from the German table and "link" holds its placeholder twice. The
        // tests use these to show that a missing key does not fall back to English and that each
        // occurrence of a placeholder is replaced.
        write("en", R"({"PLAY": "PLAY", "hello": "Hello", "link": "Go to <LINK> or <LINK>", "only": "English only"})");
        write("de", R"({"PLAY": "SPIELEN", "hello": "Hallo", "link": "Geh zu <LINK>"})");
        write("fr", R"({"PLAY": "JOUER", "hello": "Bonjour"})");
        write("it", R"({"PLAY": "GIOCA", "hello": )");  // cut off mid-file
        write("nl", R"(["SPELEN", "Hallo"])");  // JSON, but not a table
        write("es", R"({"PLAY": "JUGAR", "hello": 7})");  // one entry is not a text
        // Something a language code must never reach.
        std::ofstream(root_ / "assets" / "secret.json") << R"({"PLAY": "LEAKED"})";
    }
    // The overload taking an error_code reports a failed delete through ec instead of throwing,
    // since an exception leaving a destructor would end the whole test program.
    ~StringsFolder() {
        std::error_code ec;
        fs::remove_all(root_, ec);
    }

    const fs::path& root() const { return root_; }
    // root_ goes in as the second directory, the one under which the tests' relative path
    // "assets/strings" is found. The "data" folder is a separate place below it, which the
    // constructor does not create.
    engine::Files files() const { return engine::Files(engine::Directories::under(root_ / "data", root_)); }

private:
    // The temporary stream is flushed and closed at the end of the statement, so the file is
    // complete before anything reads it. The strings folder has to exist by then: an ofstream that
    // cannot open its file drops the text without an error.
    void write(const std::string& code, const std::string& text) {
        std::ofstream(root_ / "assets" / "strings" / (code + ".json")) << text;
    }
    fs::path root_;
};

// Builds a profile from the three values the language choice depends on here. The environment
// follows from the platform: "Linux" becomes a simulator, any other name a device.
engine::DeviceProfile deviceWith(std::string platform, std::string interfaceLanguage, std::string localeLanguage) {
    engine::DeviceProfile device;
    // This has to come before the next line, which moves the string out of platform and leaves
    // nothing dependable to compare.
    device.environment = platform == "Linux" ? "simulator" : "device";
    device.platformName = std::move(platform);
    device.interfaceLanguage = std::move(interfaceLanguage);
    device.localeLanguage = std::move(localeLanguage);
    return device;
}

// One row of the table below. Rows are filled by position and every field is a string, so two
// values in the wrong order still compile and show up only as a failing or misleading case.
struct LanguageCase {
    std::string name;
    std::string platform, interfaceLanguage, localeLanguage, defaultLanguage;
    std::string detected;  // the code written to the log
    std::string current;  // the language chosen
    std::string play;  // the text of "PLAY" afterwards
    std::string extraLogLine;  // a further line expected, or empty for none
};

// Android rows are decided by the locale language, the iPhone and Linux rows by the interface
// language. The code is then put in lower case with "-" turned into "_", so "DE" gives "de" and
// "fr-CA" gives "fr_ca". If no usable table has exactly that name, the default language becomes
// the current one. "../secret" joined to assets/strings would name the file holding "LEAKED", so
// that row expects the default's "PLAY".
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

// Runs one row from device to text: init detects a code, picks a table or the default, and
// getString reads from the result. Each row gets its own folder and I18n, so nothing loaded for
// one row can help another.
TEST_P(LanguageChoice, PicksTheTableOfTheDevice) {
    const LanguageCase& c = GetParam();
    StringsFolder folder;
    const engine::Files files = folder.files();
    const engine::DeviceProfile device = deviceWith(c.platform, c.interfaceLanguage, c.localeLanguage);
    game::I18n i18n(files, device);

    // Capturing starts right before init, because the comparison at the end takes in every
    // captured line.
    engine::LogCapture log;
    i18n.init("assets/strings", c.defaultLanguage);

    EXPECT_EQ(i18n.currentLanguageName(), c.current);
    EXPECT_EQ(i18n.getString("PLAY"), c.play);
    // The whole log is compared, in order, so an unexpected line fails as well. For "pt" without a
    // table the list is just "detected language is pt": falling back to the default is silent. A
    // table that exists but can't be used as it stands adds its own line after the detected one.
    std::vector<std::string> expected{"detected language is " + c.detected};
    if (!c.extraLogLine.empty()) expected.push_back(c.extraLogLine);
    EXPECT_EQ(log.lines(), expected);
}

// The row's name replaces the running index in the test's name. GoogleTest accepts only letters,
// digits and underscores there, and each name must be unique within the suite.
INSTANTIATE_TEST_SUITE_P(Devices, LanguageChoice, ::testing::ValuesIn(kLanguageCases),
                         [](const ::testing::TestParamInfo<LanguageCase>& param) { return param.param.name; });

// Common ground for the tests that start from a German iPhone. GoogleTest builds a new fixture for
// each test, so a language switched or loaded in one is not seen by the next. init is left to the
// tests, because they differ in default language and placeholders.
class I18nTexts : public ::testing::Test {
protected:
    // Members are constructed from top to bottom and each needs the ones before it: files asks
    // folder for its root, and i18n is given files and device. Keep this order when adding or
    // moving members.
    StringsFolder folder;
    engine::Files files = folder.files();
    engine::DeviceProfile device = deviceWith("iPhone OS", "de", "de");
    game::I18n i18n{files, device};
};

// A missing key gives the fixed text "NO STRING" and is not looked up in the default language,
// even though "en" is the default here and has "only". An empty key is handled like any other
// missing one.
TEST_F(I18nTexts, MissingKeyIsNoStringWithoutALogLine) {
    i18n.init("assets/strings", "en");
    // Opened after init, whose "detected language" line would otherwise make the log non-empty.
    engine::LogCapture log;
    EXPECT_EQ(i18n.getString("only"), "NO STRING");  // in English, not in German
    EXPECT_EQ(i18n.getString("no such key"), "NO STRING");
    EXPECT_EQ(i18n.getString(""), "NO STRING");
    EXPECT_TRUE(log.lines().empty());
}

// getString with a language code reads from that table for this one call. Unlike getLanguage, it
// must not change the current language, so a later call without a code still answers in German.
TEST_F(I18nTexts, NamedLanguageLeavesTheCurrentOneAlone) {
    i18n.init("assets/strings", "en");
    EXPECT_EQ(i18n.getString("hello", "fr"), "Bonjour");
    EXPECT_EQ(i18n.getString("hello", "en"), "Hello");
    EXPECT_EQ(i18n.currentLanguageName(), "de");
    EXPECT_EQ(i18n.getString("hello"), "Hallo");

    engine::LogCapture log;
    // There is no "pt" file, so the named lookup gives "NO STRING" rather than the German or
    // English text. The log gets exactly one line, and the current language still works
    // afterwards.
    EXPECT_EQ(i18n.getString("hello", "pt"), "NO STRING");
    EXPECT_EQ(log.lines(), std::vector<std::string>{"Language not supported: pt"});
    EXPECT_EQ(i18n.getString("hello"), "Hallo");
}

// getLanguage does two things: it hands out the table, loading it when needed, and it makes that
// language current. When there is no table it returns null and the current language stays as it
// was, here "fr" after asking for "pt".
TEST_F(I18nTexts, GetLanguageLoadsAndSwitches) {
    i18n.init("assets/strings", "en");
    const game::I18n::StringTable* french = i18n.getLanguage("fr");
    // An ASSERT rather than an EXPECT, because the next line dereferences the pointer and the test
    // has to stop here if it is null.
    ASSERT_NE(french, nullptr);
    EXPECT_EQ(french->at("PLAY"), "JOUER");
    EXPECT_EQ(i18n.currentLanguageName(), "fr");
    EXPECT_EQ(i18n.getString("PLAY"), "JOUER");
    // An already loaded table is only handed out.
    EXPECT_EQ(i18n.getLanguage("fr"), french);
    EXPECT_EQ(i18n.getLanguage("pt"), nullptr);
    EXPECT_EQ(i18n.currentLanguageName(), "fr");
}

// A broken file is complained about on the first attempt and not again, however often its language
// is asked for. Asking for it still fails each time: null from getLanguage, "NO STRING" from
// getString.
TEST_F(I18nTexts, BrokenTableIsReportedOnce) {
    i18n.init("assets/strings", "en");
    // init reads nothing from "it" for a German device with an English default, so the one report
    // about the file falls after this point and is captured.
    engine::LogCapture log;
    EXPECT_EQ(i18n.getLanguage("it"), nullptr);
    EXPECT_EQ(i18n.getString("PLAY", "it"), "NO STRING");
    EXPECT_EQ(i18n.getString("PLAY", "it"), "NO STRING");
    EXPECT_EQ(log.count("it.json"), 1);
    // The two lines belong to the two getString calls. The getLanguage call returns null without
    // writing this message.
    EXPECT_EQ(log.count("Language not supported: it"), 2);
}

// Placeholders handed to init are filled in for the current table and also for one named later.
// The English text has <LINK> twice and both must be replaced, so a replacement that stops after
// the first match fails on the last line.
TEST_F(I18nTexts, SettingTextsAreFilledEverywhere) {
    i18n.init("assets/strings", "en", {{"<LINK>", "http://127.0.0.1/app"}});
    EXPECT_EQ(i18n.getString("link"), "Geh zu http://127.0.0.1/app");
    EXPECT_EQ(i18n.getString("link", "en"), "Go to http://127.0.0.1/app or http://127.0.0.1/app");
}

// Neither the device's "pt" nor the default "zh" has a file. init still ends with "zh" as the
// current language, lookups give "NO STRING" instead of failing, and the log tells which language
// was not supported.
TEST_F(I18nTexts, WithoutADefaultTableEveryTextIsNoString) {
    // The fixture already gave its device to i18n, so this relies on init reading the device as it
    // is now. With the "de" it was constructed with, the German table would be found and chosen.
    device = deviceWith("iPhone OS", "pt", "pt");
    engine::LogCapture log;
    i18n.init("assets/strings", "zh");
    EXPECT_EQ(i18n.currentLanguageName(), "zh");
    EXPECT_EQ(i18n.getString("PLAY"), "NO STRING");
    EXPECT_TRUE(log.contains("Language not supported: zh"));
}

// Follows the start-up path with the real tables: the device decides the edition, the edition the
// build settings, and the settings the placeholders given to init.
TEST(I18nShippedTables, GermanDeviceGetsGermanTexts) {
    // QUILLOW_TEST_SOURCE_DIR comes from the build and has to point at the folder that contains
    // assets/strings. The data directory is put under the temporary folder, apart from the source
    // tree.
    const engine::Files files(engine::Directories::under(fs::path(::testing::TempDir()) / "i18n_shipped",
                                                         fs::path(QUILLOW_TEST_SOURCE_DIR)));
    const engine::DeviceProfile device = deviceWith("Android", "en", "de");
    const game::BuildSettings settings = game::buildSettingsFor(game::editionFor(device));
    game::I18n i18n(files, device);
    i18n.init("assets/strings", "en", settings.stringPlaceholders());
    EXPECT_EQ(i18n.getString("PLAY"), "SPIELEN");
    EXPECT_EQ(i18n.getString("EndweekNotification", "en"), "Time is runing out. Better your score!");
    const std::string mail = i18n.getString("HighScoreEmailBody");
    // The address is expected twice, as the link's target and as its visible text, so one
    // replacement alone would not be enough. The mail is printed on failure because find only
    // tells that something is missing.
    EXPECT_NE(mail.find("<a href=\"" + settings.appCentreUrl + "\">" + settings.appCentreUrl + "</a>"), std::string::npos)
        << mail;

    // Once the settings are filled in, only the placeholders the callers fill are left.
    const std::regex placeholder("<[A-Z]+>");
    // getLanguage changes the current language on every pass, so this loop has to come after the
    // checks that read the German texts without naming a language.
    for (const char* code : {"en", "de", "es", "fr", "it"}) {
        const game::I18n::StringTable* table = i18n.getLanguage(code);
        ASSERT_NE(table, nullptr) << code;
        for (const auto& [key, text] : *table) {
            // A default-constructed iterator marks the end of the matches. The pattern wants
            // capital letters between the brackets, so <SCORE> is found while the mail's <html>
            // and </a> are passed over. The iterator keeps references to text and placeholder, so
            // both must outlive the loop.
            for (auto it = std::sregex_iterator(text.begin(), text.end(), placeholder); it != std::sregex_iterator();
                 ++it) {
                // <LEFT> and <RIGHT>: the arrow keys, which the round draws in a face that has them.
                EXPECT_TRUE(it->str() == "<SCORE>" || it->str() == "<NAME>" || it->str() == "<RANK>" ||
                            it->str() == "<LEFT>" || it->str() == "<RIGHT>")
                    << code << ": " << key << " keeps " << it->str();
            }
        }
    }
}

// The English table, key by key, with the texts the screens show; a key added, lost or
// reworded shows here. The mail and SMS bodies carry the game's page in the app centre, a
// build setting, filled in at start-up.
TEST(I18nShippedTables, TheEnglishTableHoldsExactlyTheGamesKeysAndTexts) {
    // The data folder has a different name from the one in the test above, so the two tests do not
    // share one.
    const engine::Files files(engine::Directories::under(
        fs::path(::testing::TempDir()) / "i18n_english", fs::path(QUILLOW_TEST_SOURCE_DIR)));
    const engine::DeviceProfile device = deviceWith("Android", "en", "en");
    const game::BuildSettings settings = game::buildSettingsFor(game::editionFor(device));
    game::I18n i18n(files, device);
    i18n.init("assets/strings", "en", settings.stringPlaceholders());
    const std::string& page = settings.appCentreUrl;
    // With an empty address the mail and SMS checks would also pass for a table whose placeholder
    // had been replaced by nothing, so they would prove little.
    ASSERT_FALSE(page.empty());
    // A list of pairs rather than a map, which would swallow a key entered twice. "|" stands for a
    // line break. <SCORE>, <NAME>, <RANK>, <LEFT> and <RIGHT> stay in the expected texts because
    // init does not fill them. When a text in en.json changes, its entry here has to change with
    // it.
    const std::vector<std::pair<std::string, std::string>> english = {
        // Settings, instructions and quit
        {"settings", "Settings"},
        {"howToPlay", "How To Play"},
        {"logOut", "Facebook Logout"},
        {"quitGame?", "Quit game?"},
        {"TUTORIAL_MATCH_BOARD", "Correct answers gain|multiplier and score."},
        {"TUTORIAL_WRONG_ANSWER", "Wrong answers loses|multiplier and time."},
        {"TUTORIAL_TIME_PICKUP", "Clocks give more time. Skulls mean game over"},
        {"TUTORIAL_GAIN_PLAYS", "Buy unlimited plays or wait for countdown"},
        {"TUTORIAL_FRIENDS", "Challenge friends by adding them to your scoreboard"},
        {"TUTORIAL_GAIN_COINS_NOIAP", "Earn coins while playing to spend on powerups"},
        {"TUTORIAL_TIME_POWERUP", "Start with extra time on the clock"},
        {"TUTORIAL_SHIELD_POWERUP", "Protect your multiplier from two wrong answers"},
        {"TUTORIAL_SCORE_POWERUP", "Higher score for correct answers"},
        // The round, its countdown and pause
        {"cardComplete", "Card Complete"},
        {"gameOver", "Game Over"},
        {"Ready", "Ready"},
        {"Set", "Set"},
        {"quit?", "Quit to menu?"},
        // Bonus screen
        {"selectPowerups", "Select Powerups"},
        {"currentScore", "Current Score: "},
        {"PLAY", "PLAY"},
        {"BACK", "BACK"},
        {"EXTRATIME", "EXTRA|TIME"},
        {"MULTIPLIERPROTECTION", "MULTIPLIER|PROTECTION"},
        {"SUPERBONUS", "SCORE|BONUS"},
        // Summary
        {"roundComplete", "Round Complete"},
        {"score:", "Score :"},
        {"timeBonus", "Time Bonus:"},
        {"rowBonus", "Row Bonus:"},
        {"cardBonus", "Card Bonus:"},
        {"coinBonus", "Coins Bonus:"},
        {"CONTINUE", "CONTINUE"},
        {"NEXTLEVEL", "NEXT LEVEL"},
        // New high score
        {"NEWHIGHSCORE", "New High Score"},
        {"SCORETEXT", "Congratulations!|You just scored|<SCORE>"},
        {"fbHighScoreShare", "I just scored <SCORE> on Quillow Bingo ... beat that!!"},
        {"fbNewScoreShare", "Quillow Bingo New High Score"},
        {"ShareViaSms", "Share via Sms"},
        {"ShareViaEmail", "Share via Email"},
        {"HighScoreEmailSubject", "Quillow Bingo Highscore"},
        {"HighScoreEmailBody",
         "<html>I just scored <SCORE> on Quillow Bingo, play it on your handheld via Facebook <a "
         "href=\"" +
             page + "\">" + page + "</a></html>"},
        {"smsBody",
         "I just scored <SCORE> on Quillow Bingo, play it on your handheld via Facebook " + page},
        // Profile
        {"YOUR", "Your"},
        {"SCORE", "Score"},
        // Coin and play offers
        {"wantMoreCoins", "Want more coins?"},
        {"buyCoinsText", "Enjoy more coins by selecting|one of the options below:"},
        {"rateFor100coins", "Rate game|for 100 FREE coins"},
        {"fbConnectFor100coins", "Connect to Facebook|for 100 FREE coins"},
        {"installGameFor100coins", "Install FREE game!|for 100 FREE coins"},
        {"inviteFriendFor5coins", "Invite Friends|for 5 FREE coins"},
        {"coinsPopupWait", "No thanks. I'll|get them through play"},
        {"noMorePlays", "No more plays"},
        {"buyPlaysText", "Enjoy more plays by selecting|one of the options below:"},
        {"rateForPlays", "Rate game|for 5 FREE plays"},
        {"fbConnectForPlays", "Connect to Facebook|for 5 FREE plays"},
        {"installGameForPlays", "Install FREE game!|for 5 FREE plays"},
        {"inviteFriendForPlays", "Invite Friends|for 1 FREE play"},
        {"playsPopupWait", "No thanks|I'll wait"},
        {"doIt", "Do it"},
        {"wait...", "Wait..."},
        // Rate or like
        {"rateGameTitle", "Rate Game"},
        {"rateGameSalesText", "for 100 FREE coins"},
        {"likeUsTitle", "Like Veldmoss"},
        {"likeUsSalesText", "for 50 FREE coins"},
        {"likeGameTitle", "Like Quillow Bingo"},
        {"likeGameSalesText", "for 50 FREE coins"},
        // Connecting
        {"connectingToFB", "Connecting to Facebook"},
        // Last week's final results
        {"fbResultTitle", "High Score Results"},
        {"fbResultWait", "Getting final scores..."},
        {"firstPlaceMsg", "Fantastic!|You are NUMBER 1!|Well done!!!"},
        {"topThreeMsg", "Well Done!!|You made the top three.|Try and claim #1 spot this week!"},
        {"topTenMsg", "Inside the top 10, nice one!|Push on into the top 3 this week!"},
        {"notRankedMsg", "You placed <RANK>|I'm sure you can climb into|the top ten this week!"},
        {"noScoreMsg", "You never set a score last week, play now to set on for this week."},
        {"fbResultShare", "Quillow Bingo Final Result"},
        {"firstPlaceFbMsg",
         "<NAME> was amazing and beat all their friends in Quillow Bingo with <SCORE>. Think you "
         "can beat them?"},
        {"topThreeFbMsg",
         "<NAME> did fantastically well to achieve <RANK> position amongst their friends in "
         "Quillow Bingo with a "
         "score of <SCORE>. Think you can beat them this week?"},
        {"topTenFbMsg",
         "<NAME> managed to get into their friends Top Ten with their Quillow Bingo score of "
         "<SCORE>. See if you "
         "can match them...."},
        {"notRankedFbMsg", "<NAME> scored <SCORE> in Quillow Bingo. Can you beat them this week?"},
        // Reminders
        {"MondayNotification", "Check if you finished on top last week"},
        {"MidweekNotification", "Have you set your weekly score yet?"},
        {"EndweekNotification", "Time is runing out. Better your score!"},
        {"10DayReminder", "It's been a while, can you still play?"},
        // Home
        {"WeeklyHighScores", "Weekly High Scores"},
        {"HighScores", "High Scores"},
        {"fbFriendRequest",
         "Join <NAME> in Quillow Bingo to see if you can top their leaderboard!"},
        // The desktop's settings
        {"soundOn", "Sound: On"},
        {"soundOff", "Sound: Off"},
        {"fullScreenOn", "Full Screen: On"},
        {"fullScreenOff", "Full Screen: Off"},
        // The round's keys, shown once on the desktop
        {"keyHintCross", "Z or <LEFT>"},
        {"keyHintTick", "X or <RIGHT>"},
        {"keyHintPause", "P: pause"},
        // Kept in every table, shown by no screen
        {"QUILLOWBINGO", "Quillow Bingo"},
        {"BetterThanFriends", "Better than your friends?"},
        {"ConnectToFindOut", "Connect to Facebook to find out"},
        {"ConnectReward", "and we'll give you 100 coins and full plays!"},
    };
    std::set<std::string> expectedKeys{"copyrightNotice"};  // its text has a test of its own
    for (const auto& [key, text] : english) {
        SCOPED_TRACE(key);
        // insert gives false in second when the key is already in the set, which is how a double
        // entry in the list above is found. The set also collects the keys for the comparison at
        // the end.
        EXPECT_TRUE(expectedKeys.insert(key).second) << "listed twice";
        // A key lost from the table comes back as "NO STRING" and fails here, with the key shown
        // by the trace.
        EXPECT_EQ(i18n.getString(key, "en"), text);
    }
    // The loop above only asks for keys it knows, so it can't notice extra ones. For that the
    // table itself is needed.
    const game::I18n::StringTable* table = i18n.getLanguage("en");
    ASSERT_NE(table, nullptr);
    std::set<std::string> keys;
    for (const auto& [key, text] : *table) keys.insert(key);
    // Comparing whole sets works in both directions: a key in the file but not in the list fails,
    // and so does one in the list but not in the file.
    EXPECT_EQ(keys, expectedKeys);
}

}  // namespace
