// The rig end to end: the sample app driven by a script in the headless runner, checked on
// the PNG files it writes.
#include <gtest/gtest.h>

#include <filesystem>

#include "engine/app/headless.hpp"
#include "engine/app/script.hpp"
#include "engine/core/log.hpp"
#include "engine/display/resources.hpp"
#include "tests/fixtures/sample_scene.hpp"

using namespace engine;
namespace fs = std::filesystem;

namespace {
// Gives each test a fresh folder with the sample's assets under res; screenshots go to shots
// beside it.
struct SampleRun : ::testing::Test {
    fs::path dir = fs::temp_directory_path() / ("quillow-sample-" + std::to_string(::getpid()));
    // Clears the folder first, so that images from an interrupted run with the same process id
    // cannot pass for new ones.
    void SetUp() override {
        fs::remove_all(dir);
        fs::create_directories(dir / "res/assets/images");
        sample::writeAssets(dir / "res");
    }
    void TearDown() override { fs::remove_all(dir); }
    HeadlessOptions options() { return {.resourceDir = dir / "res", .screenshotDir = dir / "shots"}; }
    // Compares each colour channel on its own within `tol` and ignores alpha, so small differences
    // from drawing do not fail a test.
    static bool near(Color c, const unsigned char want[3], int tol = 12) {
        return std::abs(c.r - want[0]) <= tol && std::abs(c.g - want[1]) <= tol && std::abs(c.b - want[2]) <= tol;
    }
};
}  // namespace

TEST_F(SampleRun, AScriptDrivesTheSampleAndItsScreenshotsShowIt) {
    // Taps are in content units, while the screenshots are 640 pixels wide, twice the content's
    // 320: a tap at x = 160 is pixel 320. The waits give the box, the overlay's opening and its
    // closing time to finish before each picture. `back` ends the app, so the last print is not
    // run, and the script still counts as successful.
    const char* text = R"(# the sample, opened and closed
wait 1100
screenshot home.png
print ticks
tap 160 380
wait 400
screenshot overlay.png
tap 160 300
wait 700
screenshot closed.png
back
wait 100
print never reached: the back key left the app
)";
    ParsedScript script = parseScript(text, "sample.txt");
    ASSERT_EQ(script.error, "");
    // Opened before the app starts, since the printed lines and the overlay's end are checked
    // through the log.
    LogCapture cap;
    Headless h(options());
    h.start(sample::start);
    EXPECT_TRUE(runScript(h, script.commands));
    EXPECT_TRUE(cap.contains("ticks"));
    EXPECT_TRUE(cap.contains("Overlay ended: sampleOverlay"));
    EXPECT_FALSE(cap.contains("never reached"));

    auto home = Resources::decode(dir / "shots/home.png");
    ASSERT_TRUE(home);
    ASSERT_EQ(home->width(), 640);
    EXPECT_TRUE(near(home->at(20, 20), sample::kStage));
    EXPECT_TRUE(near(home->at(320, 400), sample::kBox));  // the box slid to the centre
    EXPECT_FALSE(near(home->at(40, 400), sample::kBox));  // and left where it started

    auto overlay = Resources::decode(dir / "shots/overlay.png");
    ASSERT_TRUE(overlay);
    EXPECT_TRUE(near(overlay->at(320, 400), sample::kPanel));  // the panel over the box
    Color dimmed = overlay->at(20, 20);                         // the tint darkens the stage
    // The three channels together must fall below (58 + 24 + 110) / 2 = 96.
    EXPECT_LT(dimmed.r + dimmed.g + dimmed.b, (58 + 24 + 110) / 2);

    auto closed = Resources::decode(dir / "shots/closed.png");
    ASSERT_TRUE(closed);
    EXPECT_TRUE(near(closed->at(20, 20), sample::kStage));
    EXPECT_TRUE(near(closed->at(320, 400), sample::kBox));
}

TEST_F(SampleRun, TimerTextAndButtonsAreFoundByWhatThePlayerReads) {
    Headless h(options());
    h.start(sample::start);
    // The counter goes up once a second, so 3000 ms make it read 3.
    h.advance(3000);
    EXPECT_TRUE(h.findText("Ticks: 3"));
    ASSERT_TRUE(h.tapText("Open"));
    h.advance(350);
    EXPECT_EQ(h.platform().scenes().overlayName(), "sampleOverlay");
    // Fails only if a tap on "Open" succeeds and the overlay is then no longer the same one; not
    // finding the button behind the overlay is fine too.
    EXPECT_FALSE(h.tapText("Open") && h.platform().scenes().overlayName() != "sampleOverlay");
    ASSERT_TRUE(h.tapText("Close"));
    // The overlay is still there while it closes, so the check for null has to wait.
    h.advance(600);
    EXPECT_EQ(h.platform().scenes().overlay(), nullptr);
}

TEST(Script, ErrorsNameTheFileAndLine) {
    struct Case {
        const char* text;
        const char* error;
    } cases[] = {
        {"wait 10\njump 1 2\n", "s.txt:2: unknown command \"jump\""},
        {"tap 10\n", "s.txt:1: tap takes 2 number(s)"},
        {"# c\n\ntap ten 20\n", "s.txt:3: \"ten\" is not a number"},
        {"wait -5\n", "s.txt:1: wait takes a time of 0 or more milliseconds"},
        {"screenshot\n", "s.txt:1: screenshot needs an argument"},
    };
    for (const Case& c : cases) EXPECT_EQ(parseScript(c.text, "s.txt").error, c.error) << c.text;
    // Spaces around a command and a carriage return are dropped, the space inside the printed text
    // is kept, and the last line needs no newline.
    ParsedScript ok = parseScript("  wait 16.5  \r\nprint two words\nkey space\nquit", "s.txt");
    ASSERT_EQ(ok.error, "");
    ASSERT_EQ(ok.commands.size(), 4u);
    EXPECT_EQ(ok.commands[1].text, "two words");
    EXPECT_EQ(ok.commands[0].numbers[0], 16.5);
}
