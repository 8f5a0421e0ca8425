// Every dialog (and the round's countdown) on every device profile, with ads shown and
// removed: each panel lies whole on the visible screen once it has slid in, its title sits on
// the middle of its box's title band clear of the buttons, and while the banner is up no
// button stands under it.

#include <gtest/gtest.h>

#include <filesystem>
#include <functional>
#include <memory>
#include <string>
#include <vector>

#include "engine/app/platform.hpp"
#include "engine/display/group.hpp"
#include "engine/input/button.hpp"
#include "engine/system/device.hpp"
#include "game/config/edition.hpp"
#include "game/gameScripts/bingoCard.hpp"
#include "game/gameScripts/playerDetails.hpp"
#include "game/popups/buyCoinsPopup.hpp"
#include "game/popups/buyPlaysPopup.hpp"
#include "game/popups/facebookPopup.hpp"
#include "game/popups/gameCountdownPopup.hpp"
#include "game/popups/finalScoresPopup.hpp"
#include "game/popups/newHighScore.hpp"
#include "game/popups/pausePopup.hpp"
#include "game/popups/quitAppPopup.hpp"
#include "game/popups/rateOrLike.hpp"
#include "game/popups/settingsPopup.hpp"
#include "game/screens/gameSummaryScreen.hpp"
#include "game/screens/homeScreen.hpp"
#include "game/screens/uiBuilder.hpp"
#include "game/scripts/lib_ad.hpp"
#include "tests/fixtures/game_rig.hpp"

namespace fs = std::filesystem;
using fixtures::BackendAnswer;
using game::UiBuilder;
using Json = engine::Json;

namespace {

// Slack for edges that lie exactly on a limit, in the same units as the bounds.
constexpr double kTolerance = 0.5;
// How far a title's middle may be from its band's.
constexpr double kTitleTolerance = 2;
// Used both for the row in the table and for the profile's own id. The two must be equal for the
// popup to find the player.
constexpr const char* kPlayer = "100001";

// Last week's table with the player 12th: the final results' tallest layout (four rows under
// a three-line message, and the share button).
Json twelfthPlace() {
    Json t = Json::array();
    // The scores fall by 1000 with each place, from 1,999,000 for the first to 1,988,000 for the
    // player, so the order by score agrees with the order of the rows. The other ids start at
    // 200001 and cannot meet the player's.
    for (int place = 1; place <= 14; ++place) {
        const bool player = place == 12;
        t.push_back({{"fbuid", player ? std::string(kPlayer) : std::to_string(200000 + place)},
                     {"first_name", player ? "Bob" : "Friend"},
                     {"last_name", "Number" + std::to_string(place)},
                     {"highScore", 2000000 - place * 1000},
                     {"highScoreTime", 1767100000}});
    }
    return t;
}

// Calls leaf for what is really drawn under o. A hidden or fully transparent object ends the walk
// there, so its children are left out as well. Plain groups are only passed through.
void walkShown(const engine::DisplayObject& o, const std::function<void(const engine::DisplayObject&)>& leaf) {
    if (!o.isVisible || o.alpha <= 0) return;
    if (const auto* g = dynamic_cast<const engine::Group*>(&o)) {
        for (size_t i = 0; i < g->numChildren(); ++i) walkShown(*g->child(i), leaf);
        // A button is a group too, but it is also reported as a whole, after its children. The
        // checks on buttons depend on this: a button with a picture and a label gives three calls,
        // the button last.
        if (!dynamic_cast<const engine::Button*>(&o)) return;
    }
    leaf(o);
}

// Every shown object under `view` named `name`.
std::vector<const engine::DisplayObject*> shownNamed(const engine::DisplayObject& view, const std::string& name) {
    std::vector<const engine::DisplayObject*> out;
    // A std::function, because the lambda has to call itself by name. Unlike walkShown it tests
    // groups as well, and a parent before its children, since a dialog box may itself be a group.
    std::function<void(const engine::DisplayObject&)> walk = [&](const engine::DisplayObject& o) {
        if (!o.isVisible || o.alpha <= 0) return;
        if (o.name == name) out.push_back(&o);
        if (const auto* g = dynamic_cast<const engine::Group*>(&o))
            for (size_t i = 0; i < g->numChildren(); ++i) walk(*g->child(i));
    };
    walk(view);
    return out;
}

// Names the object in a failure message, with its text if it has one, so that unnamed pieces can
// still be told apart.
std::string describe(const engine::DisplayObject& o) {
    const std::string text = o.shownText();
    return (o.name.empty() ? std::string("(unnamed)") : o.name) + (text.empty() ? "" : " \"" + text + "\"");
}

struct DeviceRig {
    explicit DeviceRig(const engine::DeviceProfile& device) : rig({.device = device, .backendUp = true}) {
        // The answer is set before the game starts, so it is in place for a request made at any
        // time.
        rig.stub()->on("getHighScoresWithTimeNoNewScore", BackendAnswer::payload(twelfthPlace()));
        rig.start();
        EXPECT_TRUE(rig.runUntilScene(game::HomeScreen::kName, 10000));
    }
    engine::SceneManager& scenes() { return rig.platform().scenes(); }
    game::PlayerDetails& profile() { return *rig.game().playerDetails(); }

    fixtures::GameRig rig;
    // The summary's parameters carry only a plain pointer to the card, so the rig keeps the card
    // alive while the scene shows it.
    std::unique_ptr<game::BingoCard> fullCard;
};

// One entry of the list below. The opening function must leave the panel at rest before it
// returns, because the checks read positions at once. It may answer null, which fails the test.
struct Panel {
    const char* name;
    // Puts the panel up; answers the scene that shows it.
    std::function<engine::Scene*(DeviceRig&)> open;
    // A dialog box with a title (the countdown is a text alone).
    bool dialog = true;
};

// The returned pointer belongs to the scene manager and is good only while the overlay is up.
engine::Scene* overlay(DeviceRig& r, const char* name, std::any params = {}) {
    r.scenes().showOverlay(name, std::move(params));
    r.rig.headless().advance(520);  // the slowest slide-in is 500 ms
    return r.scenes().overlay();
}

const std::vector<Panel>& panels() {
    // Built once and shared by all devices. That works because the functions capture nothing from
    // a rig and receive it as an argument at each call.
    static const std::vector<Panel> all = {
        {"countdown",
         [](DeviceRig& r) {
             r.scenes().showOverlay(game::GameCountdownPopup::kName);
             // The countdown does not use the helper above, since it has to be caught while a text
             // is showing and not merely once it has slid in.
             r.rig.headless().advance(1100);  // "Ready"
             return r.scenes().overlay();
         },
         false},
        {"settings", [](DeviceRig& r) { return overlay(r, game::SettingsPopup::kName); }},
        {"quit", [](DeviceRig& r) { return overlay(r, game::QuitAppPopup::kName); }},
        {"pause", [](DeviceRig& r) { return overlay(r, game::PausePopup::kName); }},
        {"new high score",
         [](DeviceRig& r) {
             return overlay(r, game::NewHighScore::kName, game::NewHighScoreParams{.highScore = 12345678, .localPosition = 1});
         }},
        {"buy coins", [](DeviceRig& r) { return overlay(r, game::BuyCoinsPopup::kName); }},
        {"buy plays", [](DeviceRig& r) { return overlay(r, game::BuyPlaysPopup::kName); }},
        {"rate or like",
         [](DeviceRig& r) { return overlay(r, game::RateOrLike::kName, game::RateOrLikeParams{.likeGame = true}); }},
        {"connecting", [](DeviceRig& r) { return overlay(r, game::FacebookPopup::kName); }},
        {"final results",
         [](DeviceRig& r) -> engine::Scene* {
             // The player's id and the week are put in the profile before the popup opens, so that
             // its request and its table refer to them.
             r.profile().fbuid = kPlayer;
             r.profile().showScoresWeek = 682;
             auto* popup = dynamic_cast<game::FinalScoresPopup*>(overlay(r, game::FinalScoresPopup::kName));
             // The table arrives some time after the slide-in. If it has not come within 3000 ms
             // the answer is null, and the caller's check on the scene reports it.
             if (!popup || !r.rig.runUntil([popup] { return !popup->waiting(); }, 3000)) return nullptr;
             // Without the backend (the edition without online services) no table comes.
             EXPECT_EQ(popup->rows().size(), r.rig.game().edition().removeKumulos ? 0u : 4u);
             return popup;
         }},
        {"summary",
         [](DeviceRig& r) {
             r.fullCard = std::make_unique<game::BingoCard>(r.rig.platform().random());
             r.fullCard->generate(99, 6, 5);
             // Five calls for each of the rows 0 to 2, fifteen in all. The inner variable only
             // counts the calls.
             for (int row = 0; row < 3; ++row)
                 for (int n = 0; n < 5; ++n) r.fullCard->MarkOffRow(row);
             r.scenes().gotoScene(game::GameSummaryScreen::kName,
                                  game::GameSummaryParams{.finalScore = 12345678,
                                                          .timeRemaining = 12500,
                                                          .bingoCard = r.fullCard.get(),
                                                          .level = 1});
             // Through the tally: the button has faded in.
             r.rig.headless().advance(6000);
             // The summary is a scene of its own and not an overlay, so it is looked up by name.
             return r.scenes().find(game::GameSummaryScreen::kName);
         }},
    };
    return all;
}

// Puts the home screen back in front, without any overlay.
void backHome(DeviceRig& r) {
    // Hides the overlay at once, without its closing animation. The second look further down
    // catches an overlay that came up during the 700 ms on the home screen, which would otherwise
    // still be there for the next panel.
    if (r.scenes().overlay()) r.scenes().hideOverlay();
    if (r.scenes().currentName() != game::HomeScreen::kName) r.scenes().gotoScene(game::HomeScreen::kName);
    r.rig.headless().advance(700);
    if (r.scenes().overlay()) r.scenes().hideOverlay();
    r.rig.headless().frame();
}

// Checks the scene as it stands, so the panel must have come to rest. The rule about the edges
// holds for every shown piece, the one about the banner for buttons while ads are shown, and the
// rest only for dialogs with a box and a title.
void checkPanel(DeviceRig& r, const engine::Scene& scene, bool adsShown, bool dialog) {
    const engine::Metrics& m = r.rig.platform().metrics();
    const engine::Group& view = scene.view();

    // Every shown piece lies on the visible screen.
    walkShown(view, [&](const engine::DisplayObject& o) {
        const engine::Bounds b = o.contentBounds();
        EXPECT_GE(b.xMin, m.leftX - kTolerance) << describe(o);
        EXPECT_LE(b.xMax, m.rightX + kTolerance) << describe(o);
        EXPECT_GE(b.yMin, m.topY - kTolerance) << describe(o);
        EXPECT_LE(b.yMax, m.bottomY + kTolerance) << describe(o);
        // No button under the banner while it is there.
        if (adsShown && dynamic_cast<const engine::Button*>(&o))
            EXPECT_LE(b.yMax, m.bottomY - game::LibAds::bannerHeight + kTolerance) << describe(o);
    });

    if (!dialog) return;
    // One dialog box, its title on the middle of its title band.
    const auto small = shownNamed(view, "smallDialogBox");
    const auto large = shownNamed(view, "largeDialogBox");
    // An ASSERT, because front() is called on one of the two lists next and must not meet an empty
    // one. The sum also refuses a dialog that shows both boxes.
    ASSERT_EQ(small.size() + large.size(), 1u);
    const bool isSmall = !small.empty();
    const engine::Bounds box = (isSmall ? small : large).front()->contentBounds();
    const double bandMiddle = isSmall ? UiBuilder::kSmallDialogBandMiddle : UiBuilder::kLargeDialogBandMiddle;
    const double boxHeight = isSmall ? UiBuilder::kSmallDialogHeight : UiBuilder::kLargeDialogHeight;
    const auto titles = shownNamed(view, "dialogTitle");
    ASSERT_EQ(titles.size(), 1u);
    const engine::Bounds title = titles.front()->contentBounds();
    // The band's middle is given for the box at its nominal height, so it is scaled by the height
    // actually drawn. A middle of 20 in a box of nominal height 200, drawn 100 high, would lie 10
    // below its upper edge.
    const double bandY = box.yMin + bandMiddle * box.height() / boxHeight;
    EXPECT_NEAR((title.yMin + title.yMax) / 2, bandY, kTitleTolerance) << describe(*titles.front());
    EXPECT_NEAR((title.xMin + title.xMax) / 2, (box.xMin + box.xMax) / 2, kTitleTolerance);
    EXPECT_GE(title.xMin, box.xMin);
    EXPECT_LE(title.xMax, box.xMax);
    // Clear of the buttons beside it (the close button at the box's corner).
    walkShown(view, [&](const engine::DisplayObject& o) {
        if (!dynamic_cast<const engine::Button*>(&o)) return;
        const engine::Bounds b = o.contentBounds();
        // Two rectangles overlap only if they do so on both axes. The comparisons are strict, so
        // edges that just touch do not count: a title ending at x = 200 is clear of a button
        // beginning at 200.
        const bool overlaps = b.xMin < title.xMax && title.xMin < b.xMax && b.yMin < title.yMax && title.yMin < b.yMax;
        EXPECT_FALSE(overlaps) << describe(*titles.front()) << " runs into " << describe(o);
    });
}

// Finds the profiles by listing the folder, so a new JSON file there is tested without any change
// here. The name is the file name without its extension, as the loader is given it.
std::vector<std::string> deviceProfiles() {
    std::vector<std::string> names;
    for (const auto& entry : fs::directory_iterator(fs::path(QUILLOW_TEST_SOURCE_DIR) / "devices")) {
        if (entry.path().extension() == ".json") names.push_back(entry.path().stem().string());
    }
    // The order in which a directory is listed is unspecified. Sorting makes the runs and their
    // messages come in the same order everywhere.
    std::sort(names.begin(), names.end());
    return names;
}

}  // namespace

TEST(PanelLayout, EveryDialogLiesOnTheScreenOfEveryDeviceWithItsTitleOnItsBand) {
    const std::vector<std::string> devices = deviceProfiles();
    // Guards against a run that checks nothing: with an empty list the loop below would simply
    // pass.
    ASSERT_GE(devices.size(), 9u);
    for (const std::string& name : devices) {
        const auto loaded = engine::loadDeviceProfile(name, fs::path(QUILLOW_TEST_SOURCE_DIR) / "devices");
        ASSERT_TRUE(loaded.profile.has_value()) << loaded.error;
        // One rig serves a device for both ad states and all its panels, so each panel has to be
        // cleared away before the next one opens.
        DeviceRig r(*loaded.profile);
        for (const bool adsShown : {true, false}) {
            // Changed before the panels open, since they take their height above the banner from
            // it.
            r.profile().adsRemoved = !adsShown;
            for (const Panel& panel : panels()) {
                SCOPED_TRACE(name + ", " + panel.name + (adsShown ? ", ads shown" : ", ads removed"));
                const engine::Scene* scene = panel.open(r);
                // A missing scene ends the whole test here, with the trace naming the device, the
                // panel and the ad state. A failed ASSERT inside checkPanel leaves only that
                // function, and the loop goes on to the next panel.
                ASSERT_NE(scene, nullptr);
                checkPanel(r, *scene, adsShown, panel.dialog);
                backHome(r);
            }
        }
    }
}
