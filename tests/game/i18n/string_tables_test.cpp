// The shipped string tables: every language carries every English key, with the same
// placeholders and the same line breaks, so no screen shows "NO STRING" or a stray "<SCORE>"
// in one language only.
#include <nlohmann/json.hpp>

#include <gtest/gtest.h>

#include <algorithm>
#include <filesystem>
#include <fstream>
#include <map>
#include <regex>
#include <set>
#include <sstream>
#include <string>
#include <vector>

namespace {

const std::filesystem::path kStringsDir = std::filesystem::path(QUILLOW_TEST_SOURCE_DIR) / "assets" / "strings";

// Reads the file directly, without game::I18n, so the placeholders for build settings are still in
// the texts and can be compared. A file that can't be opened gives empty text, which is also
// discarded. Callers have to check is_object() before using the result.
nlohmann::json loadTable(const std::string& code) {
    std::ifstream in(kStringsDir / (code + ".json"), std::ios::binary);
    std::stringstream text;
    text << in.rdbuf();
    // allow_exceptions = false: a broken table gives a discarded value instead of throwing.
    return nlohmann::json::parse(text.str(), nullptr, false);
}

// A multiset ignores order but counts repeats. "<NAME> scored <SCORE>" matches a translation that
// puts <SCORE> first, but not one that uses <SCORE> twice.
std::multiset<std::string> placeholders(const std::string& text) {
    static const std::regex placeholder("<[A-Z]+>");
    std::multiset<std::string> found;
    for (auto it = std::sregex_iterator(text.begin(), text.end(), placeholder); it != std::sregex_iterator(); ++it) {
        found.insert(it->str());
    }
    return found;
}

// "|" is the line break in these texts, so "A|B|C" counts 2.
long lineBreaks(const std::string& text) { return std::count(text.begin(), text.end(), '|'); }

class StringTable : public ::testing::TestWithParam<std::string> {};

TEST_P(StringTable, MatchesTheEnglishTable) {
    const nlohmann::json english = loadTable("en");
    const nlohmann::json table = loadTable(GetParam());
    ASSERT_TRUE(table.is_object()) << GetParam() << ".json is not a JSON object";
    ASSERT_TRUE(english.is_object());

    std::set<std::string> englishKeys;
    for (const auto& [key, value] : english.items()) englishKeys.insert(key);
    std::set<std::string> keys;
    for (const auto& [key, value] : table.items()) {
        keys.insert(key);
        // get<std::string>() further down throws for a number or a list, so the test stops here
        // and names the key instead.
        ASSERT_TRUE(value.is_string()) << GetParam() << ": " << key;
    }
    EXPECT_EQ(keys, englishKeys) << GetParam();

    for (const auto& key : englishKeys) {
        // The key comparison above has already reported this one. It must be skipped because
        // operator[] on a const json value is undefined for a missing key.
        if (!table.contains(key)) continue;
        const std::string source = english[key].get<std::string>();
        const std::string text = table[key].get<std::string>();
        SCOPED_TRACE(GetParam() + ": " + key + " = " + text);
        EXPECT_FALSE(text.empty());
        EXPECT_EQ(placeholders(text), placeholders(source));
        EXPECT_EQ(lineBreaks(text), lineBreaks(source));
        // Line breaks only ever separate two lines of text.
        EXPECT_EQ(text.find("||"), std::string::npos);
        // This condition also keeps front() and back() off an empty string, which the EXPECT above
        // reports without stopping the test.
        if (text.find('|') != std::string::npos) {
            EXPECT_NE(text.front(), '|');
            EXPECT_NE(text.back(), '|');
        }
        // Names stay as they are in every language.
        for (const char* name : {"Quillow Bingo", "Veldmoss", "Facebook"}) {
            if (source.find(name) != std::string::npos) {
                EXPECT_NE(text.find(name), std::string::npos) << name;
            }
        }
    }
}

TEST_P(StringTable, CopyrightNoticeNamesTheMakerAndAYear) {
    const nlohmann::json table = loadTable(GetParam());
    ASSERT_TRUE(table.is_object());
    // A missing notice becomes "", which has no line break and fails the next check.
    const std::string notice = table.value("copyrightNotice", "");
    ASSERT_EQ(lineBreaks(notice), 1) << notice;
    const std::string firstLine = notice.substr(0, notice.find('|'));
    EXPECT_NE(firstLine.find("Veldmoss"), std::string::npos) << notice;
    EXPECT_TRUE(std::regex_search(firstLine, std::regex("(19|20)[0-9]{2}"))) << notice;
    // The difference includes the "|" itself, so more than 5 means a second line of at least 5
    // bytes.
    EXPECT_GT(notice.size() - firstLine.size(), 5u) << "the second line says where the game was made";
}

// Every table in the folder is checked, including any added later.
std::vector<std::string> tablesInFolder() {
    std::vector<std::string> codes;
    for (const auto& entry : std::filesystem::directory_iterator(kStringsDir)) {
        if (entry.path().extension() == ".json") codes.push_back(entry.path().stem().string());
    }
    // The directory is listed in no fixed order, and sorting keeps the order of the tests the same
    // everywhere.
    std::sort(codes.begin(), codes.end());
    return codes;
}

// The file's stem becomes part of the test name, so it may hold only letters, digits and
// underscores.
std::string languageName(const ::testing::TestParamInfo<std::string>& param) { return param.param; }

INSTANTIATE_TEST_SUITE_P(Languages, StringTable, ::testing::ValuesIn(tablesInFolder()), languageName);

// The suite above runs over whatever is in the folder, so a deleted table would merely mean fewer
// tests. This one fails instead.
TEST(StringTableFolder, HoldsTheFiveLanguages) {
    const std::vector<std::string> codes = tablesInFolder();
    for (const char* code : {"en", "de", "es", "fr", "it"}) {
        EXPECT_NE(std::find(codes.begin(), codes.end(), code), codes.end()) << code;
    }
}

}  // namespace
