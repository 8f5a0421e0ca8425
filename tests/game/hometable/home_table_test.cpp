// The home screen's score table and the profile-picture cache, on a headless platform with the
// build's assets; pictures come from a loopback server.
#include "game/screens/homeScoreTable.hpp"

#include <gtest/gtest.h>
#include <sys/time.h>

#include <filesystem>
#include <fstream>

#include "engine/app/headless.hpp"
#include "engine/core/log.hpp"
#include "engine/display/image.hpp"
#include "engine/display/text.hpp"
#include "game/config/edition.hpp"
#include "game/scripts/profilePictureCache.hpp"
#include "tests/fixtures/image_files.hpp"
#include "tests/fixtures/loopback_http_server.hpp"
#include "tests/fixtures/pump_http.hpp"

namespace fs = std::filesystem;
using game::HomeScoreTable;
using game::ProfilePictureCache;

namespace {

constexpr int64_t kNow = 1767787200;  // the device clock the cache is told

// Sets a file's modification time to `epochSeconds`.
void setModified(const fs::path& file, int64_t epochSeconds) {
    // utimes() takes the access time first and the modification time second; both get the same
    // value.
    timeval times[2] = {{static_cast<time_t>(epochSeconds), 0}, {static_cast<time_t>(epochSeconds), 0}};
    ASSERT_EQ(::utimes(file.c_str(), times), 0);
}

// The file is written first and stamped afterwards, because writing sets the modification time to
// the present. The stream is a temporary that closes at the end of its statement, so no late flush
// can undo the stamp.
void touchFile(const fs::path& file, int64_t modified) {
    std::ofstream(file) << "x";
    setModified(file, modified);
}

// A null id leaves the fbuid field out of the record, while an empty or malformed id is stored as
// it is. The parameter is Json so that a test can pass the id as text or as a number.
engine::Json record(engine::Json fbuid, const std::string& first, const std::string& last, int64_t score) {
    engine::Json r = {{"first_name", first}, {"last_name", last}, {"highScore", score}, {"highScoreTime", 0}};
    if (!fbuid.is_null()) r["fbuid"] = std::move(fbuid);
    return r;
}

// Twelve friends with ids 1001..1012, best first.
engine::Json twelve() {
    // Scores run from 999 down to 988. The last digits of an id give its position counted from
    // one, so 1007 is the seventh row.
    engine::Json list = engine::Json::array();
    for (int i = 1; i <= 12; ++i) list.push_back(record(std::to_string(1000 + i), "F" + std::to_string(i), "L", 1000 - i));
    return list;
}

// Members are destroyed in reverse order: the table goes before the cache it was built on, and
// both go before the platform and the server. Downloads move on only while a test pumps the HTTP
// service, which lets a test look at the rows before an answer is in.
struct TableFixture : ::testing::Test {
    fixtures::LoopbackHttpServer server;
    engine::Headless h;
    game::Edition edition;
    std::unique_ptr<ProfilePictureCache> cache;
    std::unique_ptr<HomeScoreTable> table;
    engine::Group* parent = nullptr;

    void SetUp() override { makeCache(0.5); }

    void makeCache(double contentScale) {
        // The table was built on the cache that is about to be replaced, so it has to go first. A
        // test that wants another content scale calls this before makeTable().
        table.reset();
        cache = std::make_unique<ProfilePictureCache>(
            ProfilePictureCache::Services{
                .files = h.platform().files(),
                .http = h.platform().http(),
                .pictureUrl =
                    [this](const std::string& id, int size) {
                        // The user id goes into the path and the size into the query, so a test
                        // can set an answer for one user and read the requested size back from the
                        // server.
                        const std::string s = std::to_string(size);
                        return server.url("/" + id + "/picture?width=" + s + "&height=" + s);
                    },
                .localTime = [] { return kNow; }},
            contentScale);
    }
    void makeTable(double height) {
        // The group is added once and belongs to the stage; parent only points to it, and later
        // tables are put into the same group.
        if (!parent) parent = h.platform().stage().root().add<engine::Group>();
        table = std::make_unique<HomeScoreTable>(*parent, h.platform().resources(), edition, *cache, 100, height);
    }
    // Returns the shown texts in child order and leaves out children without text, such as
    // pictures. A row that is not rendered at the moment gives an empty list, so a test has to
    // keep the rows it reads in view.
    std::vector<std::string> rowTexts(int index) {
        std::vector<std::string> out;
        engine::TableRow* row = table->view().renderedRow(index);
        if (!row) return out;
        for (size_t i = 0; i < row->view().numChildren(); ++i) {
            const std::string t = row->view().child(i)->shownText();
            if (!t.empty()) out.push_back(t);
        }
        return out;
    }
    // Null can mean that the row is not rendered or that it has no picture yet. Tests that expect
    // null therefore need the row in view for the check to say anything about the picture.
    engine::Image* picture(int index) {
        engine::TableRow* row = table->view().renderedRow(index);
        if (!row) return nullptr;
        for (size_t i = 0; i < row->view().numChildren(); ++i)
            if (row->view().child(i)->name == "profilePicture") return dynamic_cast<engine::Image*>(row->view().child(i));
        return nullptr;
    }
    // A small real image the server hands out as a picture.
    std::string pictureBytes() {
        const auto file = h.platform().files().resourceDir() / "assets/images/coin.png";
        return *h.platform().files().read(file);
    }
};

}  // namespace

TEST_F(TableFixture, ThePlayersRowComesSecondOrFirst) {
    makeTable(200);
    struct Case {
        const char* name;
        engine::Json playerFbuid;
        int expectedPosition, expectedTop;
    };
    const Case cases[] = {
        {"leads", "1001", 1, 1},
        {"seventh", "1007", 7, 6},
        {"seventh, id as a number", 1007, 7, 6},
        {"missing", "999", 0, 1},
        {"no id", engine::Json(), 0, 1},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        // One table serves all the cases, so the rows of the previous case have to go first.
        table->deleteAllRows();
        table->buildWeeklyRows(twelve(), c.playerFbuid);
        EXPECT_EQ(table->view().getNumRows(), 12);
        EXPECT_EQ(table->playerRow(), c.expectedPosition);
        // The content position is the scroll offset with its sign turned. The seventh player puts
        // row 6 at the top, so the offset is -(6 - 1) = -5 row heights and the player comes second
        // in view. A leader has no row above, and a player who is not found leaves the table at
        // its start.
        EXPECT_DOUBLE_EQ(table->view().getContentPosition(), -(c.expectedTop - 1) * HomeScoreTable::kRowHeight);
        ASSERT_NE(table->view().renderedRow(c.expectedTop), nullptr);
    }

    // Twice in the table: the later record is the player's.
    engine::Json list = twelve();
    // The third record now shares its id with the ninth. The ninth wins, row 8 goes to the top,
    // and the offset is -(8 - 1) = -7 row heights.
    list[2]["fbuid"] = "1009";
    table->deleteAllRows();
    table->buildWeeklyRows(list, "1009");
    EXPECT_EQ(table->playerRow(), 9);
    EXPECT_DOUBLE_EQ(table->view().getContentPosition(), -7 * HomeScoreTable::kRowHeight);

    // No list: no rows.
    table->deleteAllRows();
    table->buildWeeklyRows(engine::Json::object(), "1001");
    EXPECT_EQ(table->view().getNumRows(), 0);
}

TEST_F(TableFixture, WeeklyRowsShowPositionNameOnTwoLinesAndScore) {
    makeTable(200);
    engine::Json list = engine::Json::array({record("1001", "Ada", "Lovelace", 1234567), record(engine::Json(), "Bob", "", 980),
                                             {{"fbuid", "1003"}, {"highScore", "77"}}});
    // No record has the id 1002, so the table stays at its start with the first rows in view.
    table->buildWeeklyRows(list, "1002");
    EXPECT_EQ(rowTexts(1), (std::vector<std::string>{"1", "Ada", "Lovelace", "1,234,567"}));
    // An empty last name shows no text and rowTexts() drops it, which leaves position, first name
    // and score.
    EXPECT_EQ(rowTexts(2), (std::vector<std::string>{"2", "Bob", "980"}));
    // Missing names count as empty; a score sent as text still reads as a number.
    EXPECT_EQ(rowTexts(3), (std::vector<std::string>{"3", "77"}));
}

TEST_F(TableFixture, LocalTableHasTenRowsWithZerosShownAsZero) {
    // Exactly ten rows high, so that all ten are rendered and rowTexts() can read each of them.
    makeTable(10 * HomeScoreTable::kRowHeight);
    // The braces set every score to zero, so places 3 to 10 are the unused ones.
    game::LocalScoreDetails::Scores scores{};
    scores[0] = 15230;
    scores[1] = 999;
    table->buildLocalRows(scores);
    ASSERT_EQ(table->view().getNumRows(), 10);
    EXPECT_EQ(rowTexts(1), (std::vector<std::string>{"1.", "15,230"}));
    EXPECT_EQ(rowTexts(2), (std::vector<std::string>{"2.", "999"}));
    for (int i = 3; i <= 10; ++i) EXPECT_EQ(rowTexts(i), (std::vector<std::string>{std::to_string(i) + ".", "0"}));
    EXPECT_DOUBLE_EQ(table->view().getContentPosition(), 0);
}

TEST(ProfilePictureCacheRules, SizeFollowsTheContentScale) {
    // The steps lie at 0.6 and 0.3, and each limit belongs to the larger size: 0.61 still gives 50
    // but 0.6 gives 100, and 0.31 still gives 100 but 0.3 gives 150.
    const std::pair<double, int> cases[] = {{1.0, 50}, {0.61, 50}, {0.6, 100}, {0.5, 100}, {0.31, 100}, {0.3, 150}, {0.25, 150}};
    for (auto [scale, size] : cases) EXPECT_EQ(ProfilePictureCache::pictureSize(scale), size) << scale;
}

TEST(ProfilePictureCacheRules, OnlyDigitsMakeAUserId) {
    EXPECT_EQ(ProfilePictureCache::userId("100004"), "100004");
    // Text and number give the same id, so records that differ only in this share one cached
    // picture.
    EXPECT_EQ(ProfilePictureCache::userId(100004), "100004");
    // The id becomes part of a request path and of a file name, so slashes, dots, signs, spaces
    // and letters are refused. Digits outside ASCII, zero, fractions, overlong numbers and arrays
    // are refused too.
    const engine::Json refused[] = {engine::Json(), "", 0, -5, "12a", "../../etc/passwd", "1/2", "１２", " 12", 1.5,
                                    std::string(40, '1'), engine::Json::array({1})};
    for (const engine::Json& id : refused) EXPECT_FALSE(ProfilePictureCache::userId(id).has_value()) << id.dump();
}

TEST_F(TableFixture, RowsWithoutAUsableIdShowTheDefaultPictureAndDownloadNothing) {
    makeTable(400);
    engine::Json list = engine::Json::array(
        {record(engine::Json(), "No", "Id", 50), record("", "Empty", "Id", 40), record("../../x", "Path", "Id", 30),
         record("12ab", "Mixed", "Id", 20)});
    table->buildWeeklyRows(list, "1");
    for (int i = 1; i <= 4; ++i) {
        SCOPED_TRACE(i);
        engine::Image* p = picture(i);
        ASSERT_NE(p, nullptr);
        // The default picture is there at once, before any pumping, because these rows have
        // nothing to wait for.
        EXPECT_TRUE(p->loaded());
        EXPECT_NE(p->file().string().find("defaultProfilePic"), std::string::npos);
    }
    EXPECT_EQ(cache->downloading(), 0u);
    // Gives a request sent by mistake the chance to reach the server before its list is checked.
    fixtures::pumpIdle(h.platform().http());
    EXPECT_TRUE(server.requests().empty());
}

TEST_F(TableFixture, PicturesAreDownloadedOnceCachedAndTheDefaultStandsInForAFailure) {
    server.reply("/1001/picture", {.body = pictureBytes(), .contentType = "image/jpeg"});
    server.reply("/1002/picture", {.status = 404, .body = "no such user"});
    makeTable(400);
    // The id 1001 comes once as text and once as a number, and both rows must end up with the same
    // file.
    engine::Json list = engine::Json::array({record("1001", "A", "", 3), record("1002", "B", "", 2), record(1001, "A", "again", 1)});
    table->buildWeeklyRows(list, "1002");
    // Nothing yet while they download; one download for the two rows of 1001.
    EXPECT_EQ(picture(1), nullptr);
    EXPECT_EQ(cache->downloading(), 2u);
    ASSERT_TRUE(fixtures::pumpUntil(h.platform().http(), [&] { return cache->downloading() == 0; }));

    // The finished downloads fill in the rows that were waiting for them; the table is not built
    // again for this.
    ASSERT_NE(picture(1), nullptr);
    EXPECT_EQ(picture(1)->file(), cache->fileFor("1001"));
    EXPECT_TRUE(picture(1)->loaded());
    // The picture is drawn 50 units wide although 100 pixels are fetched: at a content scale of
    // 0.5, 50 units cover 100 pixels.
    EXPECT_DOUBLE_EQ(picture(1)->width(), 50);
    ASSERT_NE(picture(3), nullptr);
    EXPECT_EQ(picture(3)->file(), cache->fileFor("1001"));
    ASSERT_NE(picture(2), nullptr);
    EXPECT_NE(picture(2)->file().string().find("defaultProfilePic"), std::string::npos);
    // The default picture is not stored under the failed id, so the next build sees that the real
    // one is still wanted.
    EXPECT_FALSE(fs::exists(cache->fileFor("1002")));

    // Asked at 100 x 100 pixels (content scale 0.5), once for 1001.
    EXPECT_EQ(server.count("/1001/picture"), 1);
    const auto requests = server.requests();
    const auto first = std::find_if(requests.begin(), requests.end(), [](auto& r) { return r.path == "/1001/picture"; });
    ASSERT_NE(first, requests.end());
    EXPECT_EQ(first->query.find("width")->second, "100");
    EXPECT_EQ(first->query.find("height")->second, "100");

    // Built again: the cached picture shows at once, and only the failed one is asked again.
    table->deleteAllRows();
    table->buildWeeklyRows(list, "1002");
    ASSERT_NE(picture(1), nullptr);
    EXPECT_EQ(picture(1)->file(), cache->fileFor("1001"));
    fixtures::pumpIdle(h.platform().http());
    EXPECT_EQ(server.count("/1001/picture"), 1);
    // One request from the first build and one from the second, since a failure is not remembered.
    EXPECT_EQ(server.count("/1002/picture"), 2);
}

// What the network hands out as a picture is taken only as a PNG or JPEG within the byte and
// pixel limits; anything else leaves no file behind and the default picture stands in.
TEST_F(TableFixture, DownloadsPastThePictureLimitsGiveTheDefaultPicture) {
    // One byte more than the limit, the smallest body that has to be turned away.
    const std::string tooLong(ProfilePictureCache::kMaxPictureBytes + 1, 'p');
    server.reply("/2001/picture", {.body = tooLong, .contentType = "image/jpeg"});
    // 1025 x 1024 makes 1049600 pixels, one column too many. The 1024 x 1024 picture below makes
    // 1048576 and just fits.
    server.reply("/2002/picture", {.body = fixtures::blackPng(1025, 1024), .contentType = "image/png"});
    server.reply("/2003/picture", {.body = "<html>sign in first</html>", .contentType = "text/html"});
    server.reply("/2004/picture", {.body = fixtures::jpegOf(1024, 1024), .contentType = "image/jpeg"});
    makeTable(400);
    engine::LogCapture log;
    table->buildWeeklyRows(engine::Json::array({record("2001", "A", "", 4), record("2002", "B", "", 3),
                                                record("2003", "C", "", 2), record("2004", "D", "", 1)}),
                           "9");
    ASSERT_TRUE(fixtures::pumpUntil(h.platform().http(), [&] { return cache->downloading() == 0; }));

    // The overlong body already fails as a download, while the next two arrive in full and are
    // refused when their content is looked at. The wording of the messages keeps the two stages
    // apart.
    EXPECT_EQ(log.count("Profile picture of 2001 not downloaded: response body larger than 1048576 bytes"), 1)
        << log.text();
    EXPECT_EQ(log.count("Profile picture of 2002 refused: 1025x1024 pixels, more than 1048576"), 1) << log.text();
    EXPECT_EQ(log.count("Profile picture of 2003 refused: not a PNG or JPEG picture"), 1) << log.text();
    for (int row = 1; row <= 3; ++row) {
        SCOPED_TRACE(row);
        ASSERT_NE(picture(row), nullptr);
        EXPECT_TRUE(picture(row)->loaded());
        EXPECT_NE(picture(row)->file().string().find("defaultProfilePic"), std::string::npos);
    }
    // The largest picture taken is a JPEG at the limit, and it is the only file kept.
    ASSERT_NE(picture(4), nullptr);
    EXPECT_EQ(picture(4)->file(), cache->fileFor("2004"));
    EXPECT_TRUE(picture(4)->loaded());
    // The whole folder is compared, so a file left behind by one of the refused pictures would
    // show up here.
    EXPECT_EQ(h.platform().files().list(cache->folder()), std::vector<std::string>{"2004.jpg"});
}

TEST_F(TableFixture, AtQuarterScaleThePictureIsAskedAt150) {
    // Replaces the cache SetUp() made for a scale of 0.5, while there is no table yet.
    makeCache(0.25);
    server.reply("/7/picture", {.body = pictureBytes()});
    makeTable(200);
    table->buildWeeklyRows(engine::Json::array({record("7", "S", "", 1)}), "7");
    ASSERT_TRUE(fixtures::pumpUntil(h.platform().http(), [&] { return cache->downloading() == 0; }));
    ASSERT_EQ(server.requests().size(), 1u);
    EXPECT_EQ(server.requests()[0].query.find("width")->second, "150");
    EXPECT_EQ(server.requests()[0].query.find("height")->second, "150");
}

TEST_F(TableFixture, ARowThatScrolledAwayBeforeItsPictureCameIsLeftAlone) {
    // The delay holds the answer back until the table has been scrolled.
    server.reply("/1001/picture", {.body = pictureBytes(), .delayMs = 50});
    makeTable(HomeScoreTable::kRowHeight);  // one row in view
    table->buildWeeklyRows(twelve(), "1001");
    // The view is one row high, so this takes row 1 out of sight while its picture is still on the
    // way.
    table->view().scrollToIndex(8);
    engine::LogCapture log;
    ASSERT_TRUE(fixtures::pumpUntil(h.platform().http(), [&] { return cache->downloading() == 0; }));
    EXPECT_TRUE(log.contains("its row has scrolled away"));
    // The picture is stored even though no row took it, so the download is not wasted.
    EXPECT_TRUE(fs::exists(cache->fileFor("1001")));
}

TEST_F(TableFixture, PruningRemovesAtMostTenDayOldPictures) {
    const fs::path dir = cache->folder();
    // The first creation only makes the folder.
    fs::remove_all(dir);
    EXPECT_EQ(cache->prune(), 0);
    EXPECT_TRUE(fs::is_directory(dir));

    // A day has 86400 seconds. These fifteen files are 86401 to 86415 seconds old and so past the
    // limit, while fresh.jpg at 86399 is one second short of it.
    for (int i = 0; i < 15; ++i) touchFile(dir / (std::to_string(100 + i) + ".jpg"), kNow - 86401 - i);
    touchFile(dir / "fresh.jpg", kNow - 86399);
    // Ten days old and still kept: pruning passes over this hidden file whatever its age.
    touchFile(dir / ".hidden", kNow - 10 * 86400);
    // A download cut off by a kill is no picture; it goes whatever its age.
    touchFile(dir / ".1001.jpg.part-Xa31bZ", kNow);
    // One call removes ten pictures at most. The part file goes in the same call without being
    // counted, since ten of the fifteen old pictures are gone as well.
    EXPECT_EQ(cache->prune(), 10);
    EXPECT_FALSE(fs::exists(dir / ".1001.jpg.part-Xa31bZ"));
    int oldLeft = 0;
    for (int i = 0; i < 15; ++i) oldLeft += fs::exists(dir / (std::to_string(100 + i) + ".jpg")) ? 1 : 0;
    EXPECT_EQ(oldLeft, 5);
    EXPECT_TRUE(fs::exists(dir / "fresh.jpg"));
    EXPECT_TRUE(fs::exists(dir / ".hidden"));
    // The next launch takes the rest.
    EXPECT_EQ(cache->prune(), 5);
    // Ten and five make up all fifteen old pictures, so a third call finds nothing left to remove.
    EXPECT_EQ(cache->prune(), 0);
    EXPECT_TRUE(fs::exists(dir / "fresh.jpg"));
}
