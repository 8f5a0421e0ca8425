// Last week's final results in the whole game on the headless runner, against a loopback
// stand-in for the backend: the placings table, a failed fetch, the new week that starts
// before any answer, the layout, and the controls.

#include <gtest/gtest.h>

#include <cmath>
#include <map>
#include <string>
#include <vector>

#include "engine/app/platform.hpp"
#include "engine/display/image.hpp"
#include "engine/display/rect.hpp"
#include "engine/display/text.hpp"
#include "engine/input/button.hpp"
#include "engine/services/social_client.hpp"
#include "game/game.hpp"
#include "game/gameScripts/highScoreDetails.hpp"
#include "game/gameScripts/playerDetails.hpp"
#include "game/popups/finalScoresPopup.hpp"
#include "game/scripts/fileEncrypter.hpp"
#include "game/scripts/lib_facebook.hpp"
#include "game/scripts/utcTime.hpp"
#include "tests/fixtures/game_rig.hpp"

using fixtures::BackendAnswer;
using game::FinalResults;
using game::FinalScoresPopup;
using Json = engine::Json;

namespace {

constexpr const char* kPlayer = "100001";
constexpr int64_t kLastWeek = 682;
// The virtual wall clock starts on Wednesday 2026-01-07 12:00 UTC (week 683), whose week ends
// on Monday 2026-01-12 00:00 UTC.
constexpr int64_t kStart = 1767787200;
constexpr int64_t kNextMonday = 1768176000;

// A table of `size` friends, best first; the player (Bob Player, scoring `playerScore`) at
// `playerPlace` (0: not in the table).
Json table(int size, int playerPlace, int64_t playerScore = 450000) {
    Json t = Json::array();
    for (int place = 1; place <= size; ++place) {
        if (place == playerPlace) {
            t.push_back({{"fbuid", kPlayer}, {"first_name", "Bob"}, {"last_name", "Player"},
                         {"highScore", std::to_string(playerScore)}, {"highScoreTime", "1767100000"}});
        } else {
            t.push_back({{"fbuid", std::to_string(200000 + place)}, {"first_name", "Friend" + std::to_string(place)},
                         {"last_name", "Number"}, {"highScore", 2000000 - place * 1000}, {"highScoreTime", 1767100000}});
        }
    }
    return t;
}

struct FinalRig {
    explicit FinalRig(BackendAnswer answer,
                      engine::DeviceProfile device = fixtures::GameRigOptions::englishSimulator())
        : rig({.device = std::move(device), .backendUp = true}) {
        rig.stub()->on("getHighScoresWithTimeNoNewScore", answer);
        rig.start();
        EXPECT_TRUE(rig.runUntilScene("homeScreen", 5000));
        game::PlayerDetails& p = profile();
        p.fbuid = kPlayer;
        p.usingFacebook = true;
        p.highScore = 450000;
        p.highScoreTime = 1767100000;
        p.showScoresWeek = kLastWeek;
        p.highScoreEndTime = 0;
    }

    game::PlayerDetails& profile() { return *rig.game().playerDetails(); }
    engine::SceneManager& scenes() { return rig.platform().scenes(); }
    bool up() { return scenes().overlayName() == FinalScoresPopup::kName; }

    void open() {
        scenes().showOverlay(FinalScoresPopup::kName);
        rig.headless().frame();
        openedAt = rig.now();
        popup = dynamic_cast<FinalScoresPopup*>(scenes().overlay());
        ASSERT_NE(popup, nullptr);
    }
    bool answered() {
        return rig.runUntil([&] { return !popup->waiting(); }, 3000);
    }
    std::vector<int64_t> shownPlaces() {
        std::vector<int64_t> places;
        for (engine::Group* row : popup->rows()) {
            for (size_t i = 0; i < row->numChildren(); ++i) {
                if (row->child(i)->name == "place") places.push_back(std::stoll(row->child(i)->shownText()));
            }
        }
        return places;
    }
    // The value of the row child `name` ("place", "name", "score") in each row.
    std::vector<double> rowChildY(const char* name) {
        std::vector<double> ys;
        for (engine::Group* row : popup->rows()) {
            for (size_t i = 0; i < row->numChildren(); ++i) {
                if (row->child(i)->name == name) ys.push_back(row->child(i)->y);
            }
        }
        return ys;
    }
    // Where the large dialog box stands on the screen.
    engine::Bounds boxOnScreen() {
        const auto seen = rig.headless().findNamed("largeDialogBox");
        EXPECT_EQ(seen.size(), 1u);
        return seen.empty() ? engine::Bounds{} : seen.front().bounds;
    }
    void tapButton(engine::Button* button) {
        const engine::Bounds b = button->contentBounds();
        rig.headless().tap((b.xMin + b.xMax) / 2, (b.yMin + b.yMax) / 2);
    }

    fixtures::GameRig rig;
    FinalScoresPopup* popup = nullptr;
    int64_t openedAt = 0;
};

TEST(FinalScores, PlacingsDecideTheRowsTheMessageAndTheShareText) {
    const struct {
        const char* name;
        BackendAnswer answer;
        std::vector<int64_t> rows;
        std::string messageKey;
        std::string message;
        std::string share;  // "" for no share button
    } cases[] = {
        {"1st", BackendAnswer::payload(table(8, 1)), {1}, "firstPlaceMsg",
         "Fantastic!\nYou are NUMBER 1!\nWell done!!!",
         "Bob was amazing and beat all their friends in Quillow Bingo with 450,000. Think you can beat them?"},
        {"2nd", BackendAnswer::payload(table(8, 2)), {1, 2}, "topThreeMsg",
         "Well Done!!\nYou made the top three.\nTry and claim #1 spot this week!",
         "Bob did fantastically well to achieve 2nd position amongst their friends in Quillow Bingo with a score "
         "of 450,000. Think you can beat them this week?"},
        {"5th", BackendAnswer::payload(table(8, 5)), {1, 2, 3, 5}, "topTenMsg",
         "Inside the top 10, nice one!\nPush on into the top 3 this week!",
         "Bob managed to get into their friends Top Ten with their Quillow Bingo score of 450,000. See if you "
         "can match them...."},
        {"12th", BackendAnswer::payload(table(14, 12)), {1, 2, 3, 12}, "notRankedMsg",
         "You placed 12th\nI'm sure you can climb into\nthe top ten this week!",
         "Bob scored 450,000 in Quillow Bingo. Can you beat them this week?"},
        {"a score of 0", BackendAnswer::payload(table(8, 2, 0)), {1, 2}, "noScoreMsg",
         "You never set a score last week, play now to set on for this week.", ""},
        {"not in the table", BackendAnswer::payload(table(8, 0)), {1, 2, 3}, "noScoreMsg",
         "You never set a score last week, play now to set on for this week.", ""},
        {"a short table", BackendAnswer::payload(table(2, 0)), {1, 2}, "noScoreMsg",
         "You never set a score last week, play now to set on for this week.", ""},
        {"a failed fetch", BackendAnswer::httpStatus(500, "down"), {}, "noScoreMsg",
         "You never set a score last week, play now to set on for this week.", ""},
        {"garbage", BackendAnswer::raw("not json at all"), {}, "noScoreMsg",
         "You never set a score last week, play now to set on for this week.", ""},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        FinalRig f(c.answer);
        f.open();
        ASSERT_TRUE(f.answered());
        const auto sent = f.rig.stub()->requestsFor("getHighScoresWithTimeNoNewScore");
        ASSERT_EQ(sent.size(), 1u);
        EXPECT_EQ(sent[0].param("weekNumber"), std::to_string(kLastWeek));

        ASSERT_TRUE(f.popup->results());
        EXPECT_EQ(f.popup->results()->messageKey, c.messageKey);
        EXPECT_EQ(f.shownPlaces(), c.rows);
        EXPECT_EQ(f.popup->message()->text(), c.message);
        EXPECT_FALSE(f.popup->spinner()->isShown());
        if (c.share.empty()) {
            EXPECT_FALSE(f.popup->shareButton()->isVisible);
            EXPECT_FALSE(f.popup->results()->shareText);
        } else {
            EXPECT_TRUE(f.popup->shareButton()->isVisible);
            EXPECT_EQ(f.popup->results()->shareText.value_or(""), c.share);
        }
        // A player with a score always has a row, with the score written with separators.
        if (!c.share.empty()) {
            f.rig.headless().advance(600);
            EXPECT_TRUE(f.rig.headless().findText("450,000")) << "the player's score is shown";
        }
    }
}

TEST(FinalScores, RankIsFilledInLiterallyInBothTexts) {
    // The English message for 2nd and 3rd place names no rank; a translation may.
    const std::map<std::string, std::string> texts = {
        {"topThreeMsg", "You came <RANK>!|<RANK> is great"},
        {"topThreeFbMsg", "<NAME> came <RANK> with <SCORE>"},
        {"topTenMsg", "Top ten"},
        {"topTenFbMsg", "No placeholders here"},
    };
    auto getString = [&](const std::string& key) {
        auto it = texts.find(key);
        return it == texts.end() ? std::string("NO STRING") : it->second;
    };
    Json t = table(8, 3, 1234567);
    t[2]["first_name"] = "<SCORE> & <RANK>";
    FinalResults third = FinalResults::of(t, kPlayer, getString);
    EXPECT_EQ(third.message, "You came 3rd!|3rd is great");
    EXPECT_EQ(third.shareText.value_or(""), "<SCORE> & <RANK> came 3rd with 1,234,567");

    FinalResults sixth = FinalResults::of(table(8, 6), kPlayer, getString);
    EXPECT_EQ(sixth.message, "Top ten");
    EXPECT_EQ(sixth.shareText.value_or(""), "No placeholders here");

    // The player's id may come as a number.
    Json numeric = table(5, 4);
    numeric[3]["fbuid"] = 100001;
    EXPECT_EQ(FinalResults::of(numeric, kPlayer, getString).playerPosition, 4);
    // The first record of the player decides.
    Json twice = table(6, 5);
    twice[1] = twice[4];
    EXPECT_EQ(FinalResults::of(twice, kPlayer, getString).playerPosition, 2);
}

TEST(FinalScores, TheNewWeekStartsOnEntryEvenWhenTheAnswerNeverComes) {
    FinalRig f(BackendAnswer::payload(table(8, 1)).stalled());
    f.open();
    ASSERT_TRUE(f.rig.runUntil([&] { return f.rig.stub()->stalledCount() == 1; }, 2000));

    game::PlayerDetails& p = f.profile();
    EXPECT_EQ(p.highScore, 0);
    EXPECT_EQ(p.highScoreTime, kStart);
    EXPECT_EQ(p.highScoreEndTime, kNextMonday);
    // Saved at once.
    const std::optional<Json> saved = f.rig.game().fileEncrypter()->openAndDecrypt(game::PlayerDetails::kSaveFile);
    ASSERT_TRUE(saved);
    EXPECT_EQ(saved->value("highScore", Json()), 0) << *saved;
    EXPECT_EQ(game::HighScoreDetails::numberOf(saved->value("highScoreTime", Json())), kStart) << *saved;

    // Waiting: the spinner turns once a second, the waiting text shows, no share button.
    EXPECT_TRUE(f.popup->waiting());
    EXPECT_EQ(f.popup->message()->text(), "Getting final scores...");
    EXPECT_FALSE(f.popup->shareButton()->isVisible);
    f.rig.headless().advance(f.openedAt + 250 - f.rig.now());
    const double quarter = f.popup->spinner()->rotation;
    EXPECT_NEAR(quarter, 90, 12);
    f.rig.headless().advance(f.openedAt + 1250 - f.rig.now());
    EXPECT_NEAR(f.popup->spinner()->rotation, 90, 12) << "one whole turn later";
    EXPECT_TRUE(f.popup->spinner()->isShown());

    // The back key does nothing; the close button closes it, 550 ms after the press.
    f.rig.headless().back();
    f.rig.headless().advance(700);
    EXPECT_TRUE(f.up());
    f.tapButton(f.popup->closeButton());
    f.rig.headless().advance(400);
    EXPECT_TRUE(f.up());
    ASSERT_TRUE(f.rig.runUntil([&] { return !f.up(); }, 400));

    // The answer that comes after all changes nothing.
    f.rig.stub()->releaseStalled();
    f.rig.headless().advance(500);
    EXPECT_EQ(p.highScore, 0);
    EXPECT_EQ(p.highScoreEndTime, kNextMonday);
}

TEST(FinalScores, WeekThatStartsThisVerySecondStillHasAWholeWeekToRun) {
    FinalRig f(BackendAnswer::payload(table(3, 1)));
    f.rig.platform().virtualClock()->setWallMillis(kNextMonday * 1000);
    f.open();
    EXPECT_EQ(f.profile().highScoreTime, kNextMonday);
    EXPECT_EQ(f.profile().highScoreEndTime, kNextMonday + game::UtcTime::kWeekLength);

    // Relaunched in that same second, the game finds the new week running: the results are
    // not due again (the loader and the overlay share one rule for a week's end).
    const std::optional<std::string> saved = f.rig.platform().files().read(
        f.rig.platform().files().documentsDir() / game::PlayerDetails::kSaveFile);
    ASSERT_TRUE(saved);
    fixtures::GameRig relaunch{{.backendUp = true}};
    relaunch.platform().virtualClock()->setWallMillis(kNextMonday * 1000);
    relaunch.platform().files().write(relaunch.platform().files().documentsDir() / game::PlayerDetails::kSaveFile,
                                      *saved);
    relaunch.start();
    ASSERT_TRUE(relaunch.runUntilScene("loadingScreen", 3000));
    const game::PlayerDetails& loaded = *relaunch.game().playerDetails();
    EXPECT_EQ(loaded.highScoreTime, kNextMonday);
    EXPECT_EQ(loaded.highScoreEndTime, kNextMonday + game::UtcTime::kWeekLength);
    EXPECT_FALSE(loaded.showScores);
}

TEST(FinalScores, LayoutStacksTheRowsBelowTheMessageAndTheShareBelowThem) {
    FinalRig f(BackendAnswer::payload(table(14, 12)));
    f.open();
    ASSERT_TRUE(f.answered());
    f.rig.headless().advance(f.openedAt + 600 - f.rig.now());

    // Slid in, tint at 0.7, and lifted by 10 while ads are shown: on this screen, with no room
    // above the content area, the box keeps its top edge on the screen and is made a little
    // smaller instead.
    const auto box = f.boxOnScreen();
    EXPECT_NEAR((box.xMin + box.xMax) / 2, 160, 0.01);
    EXPECT_NEAR(box.yMax, 480 - FinalScoresPopup::kAdRaise, 0.01);
    EXPECT_NEAR(box.yMin, f.rig.game().metrics().topY, 0.01);
    EXPECT_NEAR(f.popup->tint().alpha, 0.7, 0.01);

    const engine::Text* message = f.popup->message();
    const double firstTop = message->y + message->height() + FinalScoresPopup::kRowsGap;
    const std::vector<double> middles = f.rowChildY("place");
    ASSERT_EQ(middles.size(), 4u);
    EXPECT_NEAR(middles[0], firstTop + 20, 0.01);
    EXPECT_NEAR(middles[1], firstTop + 60, 0.01);
    EXPECT_NEAR(middles[2], firstTop + 100, 0.01);
    EXPECT_NEAR(middles[3], firstTop + 160, 0.01) << "20 extra after the third row";
    // The button's top 10 below the fourth row and the 20 after it.
    const engine::Button* share = f.popup->shareButton();
    EXPECT_NEAR(share->y - 20, firstTop + 160 + 20 + 20 + 10, 0.01);
    const engine::Bounds shareBox = share->contentBounds();
    EXPECT_LT(shareBox.yMax, f.rig.game().metrics().bottomY) << "the share button is on screen";

    // Every text of the rows is white, size 14, and the names wrap onto two lines.
    for (engine::Group* row : f.popup->rows()) {
        for (size_t i = 0; i < row->numChildren(); ++i) {
            auto* text = dynamic_cast<engine::Text*>(row->child(i));
            ASSERT_NE(text, nullptr);
            EXPECT_EQ(text->color(), engine::colors::white);
            if (text->name != "name") {
                EXPECT_EQ(text->options().fontSize, FinalScoresPopup::kTextSize);
            }
        }
    }
    EXPECT_TRUE(f.rig.headless().findText("Bob\nPlayer"));
}

TEST(FinalScores, WithAdsRemovedThePanelStaysInPlace) {
    FinalRig f(BackendAnswer::payload(table(3, 1)));
    f.profile().adsRemoved = true;
    f.open();
    f.rig.headless().advance(600);
    const auto box = f.boxOnScreen();
    EXPECT_NEAR(box.yMin, 0, 0.01);
    EXPECT_NEAR(box.yMax, 480, 0.01);
}

// On a phone whose social client shows its dialogs (the simulator refuses them, and the
// overlay then closes at once, which a close would do too).
engine::DeviceProfile phoneWithDialogs() {
    return fixtures::GameRigOptions::androidPhone(
        {{"accessToken", "ShortLivedFinalScoresTokenK7p3"}});
}

TEST(FinalScores, SharingWaitsForItsDialogWhileTheCloseButtonClosesAtOnce) {
    for (const bool share : {true, false}) {
        SCOPED_TRACE(share ? "share" : "close");
        FinalRig f(BackendAnswer::payload(table(8, 2)), phoneWithDialogs());
        bool loggedIn = false;
        f.rig.game().libFacebook()->loginForPublishing(
            [&](const game::FacebookEvent&) { loggedIn = true; });
        ASSERT_TRUE(f.rig.runUntil([&] { return loggedIn; }, 1000));
        engine::SocialClient& social = f.rig.platform().social();
        f.open();
        ASSERT_TRUE(f.answered());
        f.rig.headless().advance(f.openedAt + 600 - f.rig.now());
        ASSERT_TRUE(f.popup->shareButton()->isShown());

        if (!share) {
            f.tapButton(f.popup->closeButton());
            const int64_t tapped = f.rig.now();
            ASSERT_TRUE(f.rig.runUntil([&] { return !f.up(); }, 1000));
            EXPECT_NEAR(static_cast<double>(f.rig.now() - tapped), 550, 40);
            EXPECT_TRUE(social.dialogHistory().empty());
            continue;
        }
        const double restingX = f.popup->panel().x;
        f.tapButton(f.popup->shareButton());
        ASSERT_TRUE(f.rig.runUntil([&] { return social.dialogShowing(); }, 500));
        ASSERT_EQ(social.dialogHistory().size(), 1u);
        EXPECT_EQ(social.dialogHistory()[0].type, "feed");
        // While the dialog is up the overlay stays, and its close button does nothing.
        f.rig.headless().advance(1500);
        EXPECT_TRUE(f.up());
        f.tapButton(f.popup->closeButton());
        f.rig.headless().advance(1000);
        EXPECT_TRUE(f.up());
        EXPECT_DOUBLE_EQ(f.popup->panel().x, restingX);
        social.answerDialog(true);
        const int64_t answered = f.rig.now();
        ASSERT_TRUE(f.rig.runUntil([&] { return !f.up(); }, 1000));
        EXPECT_NEAR(static_cast<double>(f.rig.now() - answered), 550, 40);
        EXPECT_EQ(social.dialogHistory().size(), 1u);
    }
}

}  // namespace
