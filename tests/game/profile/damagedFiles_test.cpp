// Save files damaged in every small way a disk or an editor can damage them: each one either
// loads as a whole, valid profile or table, or is set aside with the defaults standing.

#include <gtest/gtest.h>

#include <unistd.h>

#include <filesystem>
#include <fstream>
#include <functional>
#include <iostream>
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

// A save file is read only up to its limit, checked before any of it is read: at the limit it
// loads, one byte more and it is set aside unread like any damaged file.
TEST(DamagedSaveFiles, SaveFilesPastTheLimitAreSetAsideUnread) {
    ProfileRig writer;
    writer.profile.numCoins = 345;
    ASSERT_TRUE(writer.profile.saveLocally());
    const std::string profile = *writer.docs.bytes("1.bin");
    TempDocuments source;
    ASSERT_TRUE(FileEncrypter(source.files()).encodeAndSave(Json(LocalScoreDetails::Scores{900, 800}), "2.bin"));
    const std::string scores = *source.bytes("2.bin");

    engine::LogCapture log;
    for (size_t extra : {size_t{0}, size_t{1}}) {
        SCOPED_TRACE(extra);
        // Spaces after the list keep it what it was; only the size grows.
        auto padded = [extra](const std::string& bytes) {
            return bytes + std::string(FileEncrypter::kMaxFileBytes - bytes.size() + extra, ' ');
        };
        ProfileRig rig;
        rig.docs.put("1.bin", padded(profile));
        rig.docs.put("2.bin", padded(scores));
        rig.profile.loadLocally();
        LocalScoreDetails table(rig.encrypter);
        table.loadLocally();
        EXPECT_EQ(rig.profile.numCoins, extra ? 0 : 345);
        EXPECT_EQ(table.scores[0], extra ? 0 : 900);
        EXPECT_EQ(rig.docs.has("1.bin.unreadable"), extra == 1);
        EXPECT_EQ(rig.docs.has("2.bin.unreadable"), extra == 1);
        if (extra) {
            EXPECT_EQ(rig.docs.bytes("1.bin.unreadable")->size(), FileEncrypter::kMaxFileBytes + 1);
            EXPECT_EQ(log.count("too large: 1048577 bytes, more than 1048576"), 2) << log.text();
        }
    }
}

// A save file that is there but cannot be opened may be the player's only copy of their
// progress: it stays where it is, one line says so, and the run plays on defaults that are
// never written over it. Root opens any file it may read, so the permission case runs only
// without root; a link that loops and a folder in the file's place fail to open for root too.
TEST(UnopenedSaveFiles, StayWhereTheyAreAndAreNeverSavedOver) {
    namespace fs = std::filesystem;
    struct Case {
        const char* what;
        std::function<void(const fs::path&)> make;
        bool needsNonRoot = false;
    };
    const Case cases[] = {
        {"a link to itself", [](const fs::path& p) { fs::create_symlink(p.filename(), p); }},
        {"a folder", [](const fs::path& p) { fs::create_directories(p / "inside"); }},
        {"a file without read permission",
         [](const fs::path& p) {
             std::ofstream(p) << "[1,2,3]";
             fs::permissions(p, fs::perms::none);
         },
         true},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        if (c.needsNonRoot && ::geteuid() == 0) {
            std::cout << "not run as root, which reads the file anyway: " << c.what << "\n";
            continue;
        }
        ProfileRig rig;
        c.make(rig.docs.path("1.bin"));
        c.make(rig.docs.path("2.bin"));
        auto state = [&](const char* name) {
            const fs::path p = rig.docs.path(name);
            const fs::file_status st = fs::symlink_status(p);
            return std::to_string(static_cast<int>(st.type())) + "/" + std::to_string(static_cast<int>(st.permissions()));
        };
        const std::string before1 = state("1.bin"), before2 = state("2.bin");

        engine::LogCapture log;
        rig.profile.loadLocally();
        LocalScoreDetails table(rig.encrypter);
        table.loadLocally();
        ASSERT_EQ(log.lines().size(), 2u) << log.text();
        EXPECT_EQ(log.count("Save file 1.bin is there but cannot be opened"), 1) << log.text();
        EXPECT_EQ(log.count("Save file 2.bin is there but cannot be opened"), 1) << log.text();
        EXPECT_EQ(rig.profile.numCoins, 0);
        EXPECT_EQ(rig.profile.numPlays, 5);

        // Playing on: every change the profile and the table save is refused, silently.
        rig.profile.playedGameWithCoins(false, 0);
        rig.profile.gameFinished(40, 5000);
        EXPECT_FALSE(rig.profile.saveLocally());
        EXPECT_EQ(table.gameFinished(5000), 1);
        EXPECT_FALSE(table.saveLocally());
        EXPECT_EQ(log.lines().size(), 2u) << log.text();
        EXPECT_EQ(state("1.bin"), before1);
        EXPECT_EQ(state("2.bin"), before2);
        EXPECT_EQ(rig.docs.names(), (std::vector<std::string>{"1.bin", "2.bin"}));
        if (c.needsNonRoot) fs::permissions(rig.docs.path("1.bin"), fs::perms::owner_all);
        if (c.needsNonRoot) fs::permissions(rig.docs.path("2.bin"), fs::perms::owner_all);
    }
}
