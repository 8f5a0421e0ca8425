// Save files damaged in every small way a disk or an editor can damage them: each one either
// loads as a whole, valid profile or table, or is set aside with the defaults standing.

#include <gtest/gtest.h>

#include <string>

#include "engine/core/log.hpp"
#include "engine/core/random.hpp"
#include "game/gameScripts/localScoreDetails.hpp"
#include "profileSupport.hpp"

using engine::Json;
using game::FileEncrypter;
using game::LocalScoreDetails;
using profile_test::ProfileRig;
using profile_test::TempDocuments;

namespace {

// One damage: a cut, a flipped bit, a changed digit, a dropped or doubled byte.
std::string damaged(const std::string& bytes, engine::Random& random) {
    std::string out = bytes;
    const int at = random.R(0, static_cast<int>(out.size()) - 1);
    const std::size_t i = static_cast<std::size_t>(at);
    switch (random.R(5)) {
        case 1: out.resize(i); break;
        case 2: out[i] = static_cast<char>(out[i] ^ (1 << random.R(0, 7))); break;
        case 3: out[i] = static_cast<char>('0' + random.R(0, 9)); break;
        case 4: out.erase(i, 1); break;
        default: out.insert(i, 1, out[i]); break;
    }
    return out;
}

}  // namespace

TEST(DamagedSaveFiles, AProfileLoadsWholeOrIsSetAside) {
    ProfileRig writer;
    writer.profile.numCoins = 345;
    writer.profile.numPlays = 3;
    writer.profile.forename = "Ada";
    writer.profile.fbuid = "100004567890123";
    ASSERT_TRUE(writer.profile.saveLocally());
    const std::string good = *writer.docs.bytes("1.bin");

    engine::Random random;
    random.seed(20260107);
    engine::LogCapture quiet;
    int setAside = 0;
    for (int round = 0; round < 80; ++round) {
        const std::string bytes = damaged(good, random);
        ProfileRig rig;
        rig.docs.put("1.bin", bytes);
        rig.profile.loadLocally();
        if (rig.docs.has("1.bin.unreadable")) {
            ++setAside;
            EXPECT_EQ(rig.docs.bytes("1.bin.unreadable"), bytes);
            EXPECT_EQ(rig.profile.numCoins, 0);
            EXPECT_EQ(rig.profile.numPlays, 5);
            EXPECT_EQ(rig.profile.forename, "Your");
            continue;
        }
        // What loaded is a usable profile that saves and loads again.
        EXPECT_GE(rig.profile.numCoins, 0);
        EXPECT_GE(rig.profile.numPlays, 0);
        EXPECT_GE(rig.profile.nextPesterID, 0);
        EXPECT_LT(rig.profile.nextPesterID, 4);
        ASSERT_TRUE(rig.profile.saveLocally());
        EXPECT_EQ(rig.saved(), rig.profile.saveRecord());
    }
    // Nearly every damage is caught; a changed digit inside a number may still load.
    EXPECT_GT(setAside, 40) << setAside;
}

TEST(DamagedSaveFiles, AScoreTableLoadsWholeOrIsSetAside) {
    TempDocuments source;
    FileEncrypter writer(source.files());
    const LocalScoreDetails::Scores kept = {900, 800, 700, 600, 500, 400, 300, 200, 100, 50};
    ASSERT_TRUE(writer.encodeAndSave(Json(kept), "2.bin"));
    const std::string good = *source.bytes("2.bin");

    engine::Random random;
    random.seed(7);
    int setAside = 0, loaded = 0;
    for (int round = 0; round < 120; ++round) {
        SCOPED_TRACE(round);
        const std::string bytes = damaged(good, random);
        TempDocuments docs;
        FileEncrypter encrypter(docs.files());
        LocalScoreDetails table(encrypter);
        docs.put("2.bin", bytes);
        engine::LogCapture log;
        table.loadLocally();
        if (docs.has("2.bin.unreadable")) {
            // Set aside whole: the damaged bytes kept for a look, nothing taken from them.
            ++setAside;
            EXPECT_EQ(docs.bytes("2.bin.unreadable"), bytes);
            EXPECT_FALSE(docs.has("2.bin"));
            EXPECT_EQ(table.scores, LocalScoreDetails::Scores{});
            EXPECT_EQ(log.count("Save file 2.bin cannot be read back ("), 1) << log.text();
            continue;
        }
        // Loaded whole: one damaged byte changes one hidden character, so at most one score
        // differs from what was written; the file is left as it was, and the table saves and
        // loads back the same.
        ++loaded;
        EXPECT_EQ(docs.bytes("2.bin"), bytes);
        EXPECT_TRUE(log.lines().empty()) << log.text();
        int differing = 0;
        for (size_t i = 0; i < kept.size(); ++i) differing += table.scores[i] != kept[i] ? 1 : 0;
        EXPECT_LE(differing, 1);
        ASSERT_TRUE(table.saveLocally());
        LocalScoreDetails again(encrypter);
        again.loadLocally();
        EXPECT_EQ(again.scores, table.scores);
    }
    // Most damage is caught; some changed digits still hide a whole number.
    EXPECT_GT(setAside, 90) << setAside;
    EXPECT_GT(loaded, 2) << loaded;
}
