/*
 * Checks the table of the ten best scores and its save file "2.bin". A finished game offers a
 * score, which is placed above the first lower one and saved at once, or leaves both table and
 * file alone. Loading takes ten usable numbers in whatever order they stand; other content is set
 * aside whole and the table stays at zeros. The tests reach the file through the same encrypter as
 * the table, so they compare records and not scrambled bytes.
 */
#include "game/gameScripts/localScoreDetails.hpp"

#include <gtest/gtest.h>

#include "engine/core/log.hpp"
#include "profileSupport.hpp"

using engine::Json;
using game::FileEncrypter;
using game::LocalScoreDetails;
using profile_test::TempDocuments;
using Scores = std::array<int64_t, 10>;

namespace {

// The order of the members matters: the encrypter is built on the documents folder and the table
// on the encrypter, and members are initialised in the order they are declared.
struct TableRig {
    TempDocuments docs;
    FileEncrypter encrypter{docs.files()};
    LocalScoreDetails table{encrypter};

    // Reads the file itself, past the table, and is empty both when there is no file and when it
    // cannot be read.
    std::optional<Json> saved() const { return encrypter.openAndDecrypt("2.bin"); }
};

// Strictly falling and without zeros, so a misplaced score always shows as a different table.
const Scores kFull = {900, 800, 700, 600, 500, 400, 300, 200, 100, 50};

}  // namespace

// The position counts from 1, and 11 means not placed. For 650 the first lower score is 600 in the
// fourth slot, so it takes position 4, the scores from 600 down move one slot, and the old tenth,
// 50, drops out. Ties lose to the score already there.
TEST(LocalScoreDetails, PlacingScores) {
    struct Case {
        const char* what;
        Scores before;
        int64_t score;
        int position;
        Scores after;
    };
    const Scores zeros{};
    const Case cases[] = {
        {"the first score of a fresh table", zeros, 1200, 1, {1200, 0, 0, 0, 0, 0, 0, 0, 0, 0}},
        {"equal to the best goes below it", kFull, 900, 2, {900, 900, 800, 700, 600, 500, 400, 300, 200, 100}},
        {"in the middle pushes the rest down", kFull, 650, 4, {900, 800, 700, 650, 600, 500, 400, 300, 200, 100}},
        {"the tenth slot replaces the old tenth", kFull, 60, 10, {900, 800, 700, 600, 500, 400, 300, 200, 100, 60}},
        {"equal to the tenth is not placed", kFull, 50, 11, kFull},
        {"below all ten is not placed", kFull, 10, 11, kFull},
        {"zero is never placed, even among zeros", zeros, 0, 11, zeros},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        TableRig rig;
        // Set directly, without a save, so no file exists before the game finishes. That is why a
        // missing file below proves that nothing was written.
        rig.table.scores = c.before;
        EXPECT_EQ(rig.table.gameFinished(c.score), c.position);
        EXPECT_EQ(rig.table.scores, c.after);
        if (c.position <= 10) {
            EXPECT_EQ(rig.saved(), Json(c.after));
        } else {
            EXPECT_FALSE(rig.docs.has("2.bin"));
        }
    }
}

TEST(LocalScoreDetails, LoadsTheSavedTableAsItStands) {
    TableRig first;
    first.table.scores = kFull;
    ASSERT_TRUE(first.table.saveLocally());

    TableRig second;
    // Copying the raw bytes to a second rig stands for a relaunch: nothing but the file passes
    // between the two tables.
    second.docs.put("2.bin", *first.docs.bytes("2.bin"));
    second.table.loadLocally();
    EXPECT_EQ(second.table.scores, kFull);

    // A list out of order is taken unchanged.
    TableRig unordered;
    const Scores shuffled = {5, 900, 0, 7, 7, 1, 2, 3, 4, 6};
    unordered.encrypter.encodeAndSave(Json(shuffled), "2.bin");
    unordered.table.loadLocally();
    EXPECT_EQ(unordered.table.scores, shuffled);
}

TEST(LocalScoreDetails, NoFileKeepsTheZeros) {
    TableRig rig;
    rig.table.loadLocally();
    EXPECT_EQ(rig.table.scores, Scores{});
    // Loading without a file writes none; the table first reaches the disk with a save.
    EXPECT_TRUE(rig.docs.names().empty());
}

TEST(LocalScoreDetails, AFileThatIsNotTenNumbersIsSetAside) {
    // Scrambles with the right base, so these files decode cleanly and are rejected for the record
    // they hold. The last two cases below use raw bytes instead.
    auto scrambled = [](const Json& record) {
        return FileEncrypter::scramble(engine::toJson(record), FileEncrypter::kDefaultBase);
    };
    struct Case {
        const char* what;
        std::string bytes;
    };
    const Case cases[] = {
        {"nine numbers", scrambled(Json::array({9, 8, 7, 6, 5, 4, 3, 2, 1}))},
        {"eleven numbers", scrambled(Json::array({9, 8, 7, 6, 5, 4, 3, 2, 1, 0, 0}))},
        {"a word among them", scrambled(Json::array({9, 8, 7, 6, "five", 4, 3, 2, 1, 0}))},
        {"a flag among them", scrambled(Json::array({9, 8, 7, 6, true, 4, 3, 2, 1, 0}))},
        {"a null among them", scrambled(Json::array({9, 8, 7, 6, nullptr, 4, 3, 2, 1, 0}))},
        {"an object", scrambled(Json{{"scores", Json::array()}})},
        {"not scrambled", "[900,800,700,600,500,400,300,200,100,50]"},
        {"not JSON", "\xff\xfe"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        TableRig rig;
        rig.docs.put("2.bin", c.bytes);
        engine::LogCapture log;
        rig.table.loadLocally();
        // One bad entry rejects the whole list: the nine good numbers beside the word, flag or
        // null are not kept.
        EXPECT_EQ(rig.table.scores, Scores{});
        EXPECT_FALSE(rig.docs.has("2.bin"));
        EXPECT_EQ(rig.docs.bytes("2.bin.unreadable"), c.bytes);
        EXPECT_EQ(log.count("2.bin.unreadable"), 1);
        // The next placed score writes a good file again.
        EXPECT_EQ(rig.table.gameFinished(300), 1);
        EXPECT_EQ(rig.saved(), Json(Scores{300, 0, 0, 0, 0, 0, 0, 0, 0, 0}));
    }
}

// Fractions are cut off, so 400000.75 loads as 400000. Numbers inside texts may have spaces around
// them or an exponent, so "1e1" loads as 10, and -0.0 becomes plain 0.
TEST(LocalScoreDetails, ScoresWrittenAsRealsOrTextsLoad) {
    // Hand-written in the stored form, as other writers of JSON put whole numbers.
    const std::string text = R"([900000.0, 8e5, 7.0E+5, "600000", " 500000 ", 400000.75, 3e2, 2.0, "1e1", -0.0])";
    TableRig rig;
    // The text is scrambled as written, because building it as a record and printing that could
    // change the very notations under test.
    rig.docs.put("2.bin", FileEncrypter::scramble(text, FileEncrypter::kDefaultBase));
    rig.table.loadLocally();
    EXPECT_EQ(rig.table.scores, (Scores{900000, 800000, 700000, 600000, 500000, 400000, 300, 2, 10, 0}));
    EXPECT_FALSE(rig.docs.has("2.bin.unreadable"));
}
