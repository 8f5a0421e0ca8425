/*
 * Checks how save files are hidden and read back. A record becomes compact JSON, each byte of it
 * is XORed with the base plus its position counted from 1, and the results are stored as a JSON
 * list of numbers. Reading undoes these steps in reverse, and a failure at one of them makes the
 * file unreadable, which is kept apart from a file that is missing. The tests first fix the number
 * format, then cover saving, reading, setting a bad file aside and refusing names outside the
 * documents folder.
 */
#include "game/scripts/fileEncrypter.hpp"

#include <gtest/gtest.h>

#include "engine/core/log.hpp"
#include "profileSupport.hpp"

using engine::Json;
using game::FileEncrypter;
using profile_test::TempDocuments;

TEST(FileEncrypter, StoresEachByteXorBasePlusPosition) {
    // 'a' (97) ^ (37 + 1) = 71, 'b' (98) ^ (37 + 2) = 69.
    EXPECT_EQ(FileEncrypter::scramble("ab", 37), "[71,69]");
    // No bytes still give a list, so the stored form stays valid JSON.
    EXPECT_EQ(FileEncrypter::scramble("", 37), "[]");
    // With base 250, position 6 is the first where base + i passes 255; the sum is not
    // reduced, so 'x' (120) is stored as 120 ^ 256 = 376 and 120 ^ 260 = 380.
    EXPECT_EQ(FileEncrypter::scramble("xxxxxxxxxx", 250),
              "[131,132,133,134,135,376,377,378,379,380]");
    // Reading must use the same unreduced sum: 376 ^ 256 gives 120 again, while a sum wrapped to 0
    // would leave 376, which is no byte.
    EXPECT_EQ(FileEncrypter::unscramble("[131,132,133,134,135,376,377,378,379,380]", 250),
              "xxxxxxxxxx");
}

TEST(FileEncrypter, SavesTheScrambledCompactJsonOfTheRecord) {
    TempDocuments docs;
    FileEncrypter encrypter(docs.files(), 37);
    ASSERT_TRUE(encrypter.encodeAndSave(Json::array({1, 2}), "2.bin"));
    // "[1,2]" byte by byte: '['^38, '1'^39, ','^40, '2'^41, ']'^42.
    EXPECT_EQ(docs.bytes("2.bin"), "[125,22,4,27,119]");
    // No temporary file is left beside it.
    EXPECT_EQ(docs.names(), std::vector<std::string>{"2.bin"});
}

TEST(FileEncrypter, RoundTripsRecordsLongerThanTheBaseRange) {
    TempDocuments docs;
    FileEncrypter encrypter(docs.files());
    const Json records[] = {
        Json::object({{"forename", "Zoë"}, {"surname", "Müller-Łukasz 😀"}, {"numCoins", 12}}),
        Json::array({900000, 0, 0, 0, 0, 0, 0, 0, 0, 0}),
        Json::object({{"long", std::string(700, 'q')}, {"flag", true}, {"id", "100004567890123"}}),
    };
    // Each record is saved over the one before, so the long one, last in the list, is what remains
    // in the file for the check below.
    for (const Json& record : records) {
        ASSERT_TRUE(encrypter.encodeAndSave(record, "1.bin"));
        EXPECT_EQ(encrypter.openAndDecrypt("1.bin"), record);
    }
    // The long record really stores numbers above 255.
    std::optional<Json> stored = engine::parseJson(*docs.bytes("1.bin"));
    ASSERT_TRUE(stored && stored->is_array());
    // The last number hides the closing brace, more than 700 positions in. XOR with 125 changes
    // only the low seven bits, so the large sum still shows in the result.
    EXPECT_GT(stored->back().get<uint64_t>(), 255u);
}

TEST(FileEncrypter, TellsMissingFromUnreadable) {
    TempDocuments docs;
    FileEncrypter encrypter(docs.files(), 37);
    // Uses the encrypter's own base of 37, so the damaged variants below fail through their damage
    // and not through a wrong base.
    const std::string valid = FileEncrypter::scramble(R"({"numCoins":5})", 37);
    struct Case {
        const char* what;
        std::string content;
    };
    // Each case fails at a different step. 999 ^ 38 is 961, too large for a byte. Dropping the
    // last number leaves a good list whose hidden text lacks its closing brace. With base 36 the
    // first '{' is stored as 123 ^ 37 = 94 and comes back as 94 ^ 38 = 120, an 'x', so the text no
    // longer parses.
    const Case unreadable[] = {
        {"empty file", ""},
        {"truncated", valid.substr(0, valid.size() / 2)},
        {"not JSON", "\x01\x02garbage"},
        {"JSON but not a list", R"({"numCoins":5})"},
        {"a list holding a text", R"([71,"x"])"},
        {"a negative number", "[-3]"},
        {"a fraction", "[71.5]"},
        {"a number that hides no byte", "[999]"},
        {"cut inside the hidden text", valid.substr(0, valid.rfind(',')) + "]"},
        {"scrambled with another base", FileEncrypter::scramble(R"({"numCoins":5})", 36)},
    };
    for (const Case& c : unreadable) {
        SCOPED_TRACE(c.what);
        docs.put("1.bin", c.content);
        FileEncrypter::ReadResult result = encrypter.read("1.bin");
        EXPECT_EQ(result.status, FileEncrypter::ReadStatus::unreadable);
        EXPECT_FALSE(result.problem.empty());
        // This call gives the same empty result for an unreadable file and a missing one; a caller
        // that must tell them apart has to use read().
        EXPECT_EQ(encrypter.openAndDecrypt("1.bin"), std::nullopt);
    }
    docs.put("1.bin", valid);
    EXPECT_EQ(encrypter.read("1.bin").status, FileEncrypter::ReadStatus::ok);
    EXPECT_EQ(encrypter.read("absent.bin").status, FileEncrypter::ReadStatus::missing);
    EXPECT_EQ(encrypter.openAndDecrypt("absent.bin"), std::nullopt);
}

TEST(FileEncrypter, SetAsideReplacesAnOlderUnreadableCopy) {
    TempDocuments docs;
    FileEncrypter encrypter(docs.files());
    docs.put("1.bin.unreadable", "older");
    docs.put("1.bin", "newer");
    engine::LogCapture log;
    // The reason is supplied by the caller and must turn up in the single log line, next to the
    // name of the copy.
    EXPECT_TRUE(encrypter.setAside("1.bin", "not JSON"));
    EXPECT_FALSE(docs.has("1.bin"));
    EXPECT_EQ(docs.bytes("1.bin.unreadable"), "newer");
    ASSERT_EQ(log.lines().size(), 1u);
    EXPECT_NE(log.lines()[0].find("1.bin.unreadable"), std::string::npos);
    EXPECT_NE(log.lines()[0].find("not JSON"), std::string::npos);
}

TEST(FileEncrypter, RefusesNamesThatLeaveTheDocumentsFolder) {
    TempDocuments docs;
    FileEncrypter encrypter(docs.files());
    engine::LogCapture log;
    for (const char* name : {"../1.bin", "sub/1.bin", "", "..", "/tmp/x"}) {
        SCOPED_TRACE(name);
        EXPECT_FALSE(encrypter.encodeAndSave(Json::array(), name));
        // A refused name reads as missing, not as unreadable, so it does not look like a damaged
        // file to be set aside.
        EXPECT_EQ(encrypter.read(name).status, FileEncrypter::ReadStatus::missing);
    }
    EXPECT_TRUE(docs.names().empty());
}
