// The game summary: the results worked out once on entry, the coins paid and the score
// recorded in both tables, the tally's stages at their times with the count-up sound on its
// channel, the one button, the profile's requests, and where the button leads.

#include "game/screens/gameSummaryScreen.hpp"

#include <gtest/gtest.h>

#include <algorithm>
#include <map>
#include <string>
#include <vector>

#include "engine/app/platform.hpp"
#include "engine/core/log.hpp"
#include "engine/display/group.hpp"
#include "game/config/edition.hpp"
#include "game/game.hpp"
#include "game/gameScripts/gameDetails.hpp"
#include "game/gameScripts/localScoreDetails.hpp"
#include "game/gameScripts/playerDetails.hpp"
#include "game/gameScripts/soundManager.hpp"
#include "game/screens/bonusScreen.hpp"
#include "game/screens/gameScreen.hpp"
#include "tests/fixtures/economy_rig.hpp"

using fixtures::EconomyRig;
using game::GameSummaryParams;
using game::GameSummaryScreen;
using game::SummaryResults;

namespace {

// Both names are used only as keys for playedAt, which returns the times at which that sound was
// played. The register is counted once for each of the four tally rows, the loop once for each
// bonus that is above zero.
constexpr const char* kRegister = "012524392_Scoring_Register.mp3";
constexpr const char* kCountLoop = "012524392_Scoring_CountLoop.mp3";

// Each MarkOffRow call accounts for one number, so a row counts as complete only after
// numbersPerRow calls on it. With completeRows at 3 the whole card is complete, as the results
// table expects.
game::BingoCard cardWith(engine::Random& random, int completeRows, int numbersPerRow = 5) {
    game::BingoCard card(random);
    card.generate(99, 6, numbersPerRow);
    for (int row = 0; row < completeRows; ++row) {
        for (int n = 0; n < numbersPerRow; ++n) card.MarkOffRow(row);
    }
    return card;
}

// Taps the close button of the new-high-score overlay and waits for it to go.
void closeNewHighScore(EconomyRig& r) {
    // A failed ASSERT here returns from this helper only; the calling test goes on and fails at
    // its next step.
    ASSERT_EQ(r.overlay(), "newHighScore");
    const auto close = r.headless().findNamed("closeButton");
    ASSERT_EQ(close.size(), 1u);
    r.headless().tap(close[0].centre().x, close[0].centre().y);
    // The overlay goes 550 ms after its close button is pressed, so 700 ms leaves room for the
    // frames around it.
    r.advance(700);
    ASSERT_EQ(r.overlay(), "");
}

// The first object named `name` under `o`, shown or not.
const engine::DisplayObject* namedIn(const engine::DisplayObject& o, const std::string& name) {
    // The search is depth first and tests the object itself before its children, so a parent wins
    // over a descendant of the same name. The pointer belongs to the display tree and must not
    // outlive it.
    if (o.name == name) return &o;
    if (const auto* g = dynamic_cast<const engine::Group*>(&o)) {
        for (size_t i = 0; i < g->numChildren(); ++i)
            if (const auto* found = namedIn(*g->child(i), name)) return found;
    }
    // Reached when the object is no group, or when none of its descendants matched; callers have
    // to check for null.
    return nullptr;
}

// Presses the summary's button where the player sees it.
bool pressShownButton(EconomyRig& r) {
    // NEXT LEVEL is tried only if the tap on CONTINUE reports false, so at most one press succeeds
    // and the helper serves both won and lost rounds.
    return r.tapText("CONTINUE") || r.tapText("NEXT LEVEL");
}

}  // namespace

// The rules are checked without any screen, since SummaryResults::of needs only the round, the
// tuning and the edition. Time left decides whether a full card counts as complete; the edition
// decides the coins.
TEST(SummaryResults, BonusesCoinsAndTotalOfARound) {
    engine::Random random;
    const game::GameDetails tuning;
    game::Edition plain;
    game::Edition premium;
    premium.coinsPerPlay = 5;
    premium.coinsPerComplete = 10;
    // The cases hold pointers to these cards, so the cards must stay alive until the loop over the
    // cases is done.
    const game::BingoCard twoRows = cardWith(random, 2);
    const game::BingoCard full = cardWith(random, 3);
    // Six numbers per row instead of five. Its row bonus must still be 3 x 200,000, because rows
    // are paid, not numbers.
    const game::BingoCard fullLevel2 = cardWith(random, 3, 6);

    struct Case {
        const char* what;
        GameSummaryParams round;
        const game::Edition* edition;
        SummaryResults expected;
    };
    // The second case, traced: 12,500 ms at 5 points each give 62,500, three rows give 600,000 and
    // the card another 600,000, so 250,000 grows to 1,512,500. With no time left the same full
    // card counts as two rows and pays 400,000, with no card bonus and only the coins for a play.
    // A round without a card has zero rows but still earns those coins.
    const std::vector<Case> cases = {
        {"lost on time with two rows", {.finalScore = 100000, .timeRemaining = 0, .bingoCard = &twoRows},
         &plain, {.completedRows = 2, .cardComplete = false, .timeBonus = 0, .rowBonus = 400000, .cardBonus = 0,
                  .coinsAwarded = 2, .total = 500000}},
        {"card complete with 12.5 s left", {.finalScore = 250000, .timeRemaining = 12500, .bingoCard = &full},
         &plain, {.completedRows = 3, .cardComplete = true, .timeBonus = 62500, .rowBonus = 600000,
                  .cardBonus = 600000, .coinsAwarded = 5, .total = 1512500}},
        {"complete card with no time left pays as two rows", {.finalScore = 1000, .timeRemaining = 0, .bingoCard = &full},
         &plain, {.completedRows = 2, .cardComplete = false, .timeBonus = 0, .rowBonus = 400000, .cardBonus = 0,
                  .coinsAwarded = 2, .total = 401000}},
        {"a millisecond left floors the time bonus", {.finalScore = 0, .timeRemaining = 1, .bingoCard = &full},
         &premium, {.completedRows = 3, .cardComplete = true, .timeBonus = 5, .rowBonus = 600000,
                    .cardBonus = 600000, .coinsAwarded = 10, .total = 1200005}},
        {"a fuller card of a later level", {.finalScore = 10, .timeRemaining = 999, .bingoCard = &fullLevel2, .level = 2},
         &premium, {.completedRows = 3, .cardComplete = true, .timeBonus = 4995, .rowBonus = 600000,
                    .cardBonus = 600000, .coinsAwarded = 10, .total = 1205005}},
        {"no card at all", {.finalScore = 700, .timeRemaining = 0}, &premium,
         {.completedRows = 0, .cardComplete = false, .timeBonus = 0, .rowBonus = 0, .cardBonus = 0,
          .coinsAwarded = 5, .total = 700}},
    };
    for (const Case& c : cases) {
        // The trace adds the case's description to a failure, as the comparisons below are the
        // same for each case.
        SCOPED_TRACE(c.what);
        // The results are compared field by field with EXPECT, so one wrong bonus does not hide
        // the others.
        const SummaryResults got = SummaryResults::of(c.round, tuning, *c.edition);
        EXPECT_EQ(got.completedRows, c.expected.completedRows);
        EXPECT_EQ(got.cardComplete, c.expected.cardComplete);
        EXPECT_EQ(got.timeBonus, c.expected.timeBonus);
        EXPECT_EQ(got.rowBonus, c.expected.rowBonus);
        EXPECT_EQ(got.cardBonus, c.expected.cardBonus);
        EXPECT_EQ(got.coinsAwarded, c.expected.coinsAwarded);
        EXPECT_EQ(got.total, c.expected.total);
    }
}

TEST(GameSummary, ALostRoundPaysItsRowsRecordsTheTotalAndContinuesHome) {
    EconomyRig r;
    r.profile().numCoins = 7;
    // enterSummary answers the time of entry, and later waits are counted from it. The total is
    // 100,000 + 2 x 200,000 = 500,000.
    const int64_t entered = r.enterSummary({.finalScore = 100000, .timeRemaining = 0, .bingoCard = &r.card(2), .level = 1});
    // Paid and saved on entry, before the tally shows anything.
    EXPECT_EQ(r.profile().numCoins, 9);
    // The stored best is replaced and the local table gets the same total in first place; scores
    // is indexed from 0, while localPosition counts from 1.
    EXPECT_EQ(r.profile().highScore, 500000);
    EXPECT_EQ(r.game().localScoreDetails()->scores[0], 500000);
    EXPECT_EQ(r.summary().localPosition(), 1);
    EXPECT_EQ(r.analyticsEvents().back(), "gameEnded - game over");
    r.advance(320);  // the dialog has slid in
    EXPECT_TRUE(r.shows("Game Over"));
    // The score row starts from the round's own score, not the total, though the total is already
    // recorded. The bonuses are added to it as the tally runs.
    EXPECT_EQ(r.summary().rowValue(GameSummaryScreen::kScoreRow), "100,000");
    // An empty string means that the row has not been shown yet, which differs from a row showing
    // "0".
    EXPECT_EQ(r.summary().rowValue(GameSummaryScreen::kRowsRow), "");

    r.advanceTo(entered + 5000);
    EXPECT_EQ(r.summary().rowValue(GameSummaryScreen::kScoreRow), "500,000");
    EXPECT_EQ(r.summary().rowValue(GameSummaryScreen::kCoinsRow), "2");
    EXPECT_FALSE(r.shows("NEXT LEVEL"));
    // A new best: its overlay is up over the summary; the player closes it.
    ASSERT_EQ(r.overlay(), "newHighScore");
    // The overlay lies over the summary, so it has to be gone before CONTINUE is tapped.
    closeNewHighScore(r);

    ASSERT_TRUE(r.tapText("CONTINUE"));
    // The time is taken right after the tap, so the measured 550 ms is the delay between the press
    // and the change of scene.
    const int64_t pressed = r.now();
    ASSERT_TRUE(r.runUntilScene("homeScreen", 1000));
    EXPECT_NEAR(static_cast<double>(r.now() - pressed), 550, 20);
    EXPECT_EQ(r.profile().numCoins, 9);  // the tally only showed what was paid
}

TEST(GameSummary, ACompletedCardLeadsToTheNextLevelFromTheTotal) {
    EconomyRig r;
    r.profile().numCoins = 0;
    // Any starting number would do; it only has to be unchanged once the next round has begun.
    r.profile().numPlays = 4;
    const int64_t entered =
        r.enterSummary({.finalScore = 250000, .timeRemaining = 12500, .bingoCard = &r.card(3), .level = 1});
    // The destination is already settled on entry, long before the button can be pressed: a
    // complete card leads to the bonus screen, other rounds lead home.
    EXPECT_EQ(r.summary().destination(), "bonusScreen");
    r.advance(320);
    EXPECT_TRUE(r.shows("Round Complete"));
    // All three bonuses are above zero here, so the tally has three count-ups to run and the wait
    // is longer than for the lost round.
    r.advanceTo(entered + 6000);
    closeNewHighScore(r);
    EXPECT_FALSE(r.shows("CONTINUE"));
    ASSERT_TRUE(r.tapText("NEXT LEVEL"));
    ASSERT_TRUE(r.runUntilScene("bonusScreen", 1000));
    EXPECT_EQ(r.bonus().level(), 2);
    // The total is carried on, not the round's score: 250,000 + 62,500 + 600,000 + 600,000 =
    // 1,512,500.
    EXPECT_EQ(r.bonus().startingScore(), 1512500);
    r.advance(600);
    EXPECT_TRUE(r.shows("Current Score: 1,512,500"));
    EXPECT_EQ(r.profile().numCoins, 5);

    ASSERT_TRUE(r.tapText("PLAY"));
    ASSERT_TRUE(r.runUntilScene("gameScreen", 1000));
    EXPECT_EQ(r.profile().numPlays, 4);  // a later level takes no play
    // The parameters are read back from the scene to show that the level and the total passed
    // through the bonus screen unchanged.
    const game::GameScreenParams* round = r.scenes().find("gameScreen")->params<game::GameScreenParams>();
    ASSERT_NE(round, nullptr);
    EXPECT_EQ(round->level, 2);
    EXPECT_EQ(round->startingScore, 1512500);
    // The round deals a fuller card and starts from the total.
    const auto* screen = dynamic_cast<game::GameScreen*>(r.scenes().find("gameScreen"));
    ASSERT_NE(screen, nullptr);
    EXPECT_EQ(screen->round().card().getNumbersPerRow(), 6);
    EXPECT_EQ(screen->round().score(), 1512500);
}

TEST(GameSummary, TheTallyRunsStageByStageOnItsTimes) {
    EconomyRig r;
    r.profile().highScore = 99'000'000;  // no overlay over the tally
    // With ads on, the dialog stands higher by kAdRaise, which the check of its lower edge relies
    // on.
    r.profile().adsRemoved = false;
    const int64_t t0 = r.enterSummary({.finalScore = 100000, .timeRemaining = 0, .bingoCard = &r.card(2), .level = 1});
    const GameSummaryScreen& s = r.summary();
    using Stage = GameSummaryScreen::Stage;
    // namedIn is used because the button is still transparent at this point and has to be found
    // anyway. The three pointers are then read on each frame of the tally.
    const engine::DisplayObject* dialog = namedIn(r.summary().view(), "summaryDialog");
    const engine::DisplayObject* backdrop = namedIn(r.summary().view(), "backdrop");
    const engine::DisplayObject* button = namedIn(r.summary().view(), "continueButton");
    ASSERT_TRUE(dialog && backdrop && button);

    // Frame by frame: when each stage began, each row first showed a value, and the
    // button's fade-in ended.
    std::map<Stage, int64_t> stageAt;
    // Both maps keep only the first time for a key, so a later frame in the same stage does not
    // overwrite its start.
    std::map<GameSummaryScreen::Row, int64_t> rowAt;
    std::vector<int64_t> shown;
    // Zero stands for "not seen yet". That works because both events come well after entry, so
    // their real times are above zero.
    int64_t landed = 0, buttonIn = 0;
    std::vector<std::pair<int64_t, double>> dialogX;
    double buttonAlphaAtFinish = -1;
    // Each pass records first and steps the frame last, so the state at entry is sampled too; that
    // is why the waiting stage is expected at exactly 0.
    while (r.now() < t0 + 6000) {
        if (!stageAt.count(s.stage())) {
            stageAt[s.stage()] = r.now() - t0;
            if (s.stage() == Stage::finished) buttonAlphaAtFinish = button->alpha;
        }
        // A row's value stays empty until its stage shows it, so the first value that is not empty
        // marks the moment it appeared.
        for (int row = GameSummaryScreen::kTimeRow; row < GameSummaryScreen::kRowCount; ++row) {
            const auto rr = static_cast<GameSummaryScreen::Row>(row);
            if (!rowAt.count(rr) && !s.rowValue(rr).empty()) rowAt[rr] = r.now() - t0;
        }
        dialogX.push_back({r.now() - t0, dialog->x});
        // Scores are collected during the row bonus stage only, the one stage with a count-up in
        // this round.
        if (s.stage() == Stage::rowBonus) shown.push_back(s.shownScore());
        // The count-up's length follows from its halving steps, so the landing is measured here
        // and the later moments are counted from it.
        if (!landed && s.shownScore() == 500000) landed = r.now() - t0;
        if (!buttonIn && button->alpha == 1) buttonIn = r.now() - t0;
        r.headless().frame();
    }

    // The dialog slides in over 300 ms over a backdrop at 0.4, its foot 25 points up for the
    // banner; nothing else moves for 800 ms.
    const auto slidIn = std::find_if(dialogX.begin(), dialogX.end(),
                                     [&](const auto& at) { return at.second == dialogX.back().second; });
    // slidIn is the first sample at the dialog's final x, which makes its time the end of the
    // slide.
    EXPECT_NEAR(static_cast<double>(slidIn->first), 300, 17);
    EXPECT_GT(dialogX.front().second, 300);
    const auto box = r.headless().findNamed("largeDialogBox");
    ASSERT_EQ(box.size(), 1u);
    // y grows downwards: on a 480 point screen a raise of 25 puts the lower edge at 455. The next
    // check keeps the raised box from passing the top of the visible area.
    EXPECT_NEAR(box[0].bounds.yMax, 480 - GameSummaryScreen::kAdRaise, 0.01);
    EXPECT_GE(box[0].bounds.yMin, r.game().metrics().topY - 0.01);
    EXPECT_DOUBLE_EQ(backdrop->alpha, GameSummaryScreen::kBackdropOpacity);
    EXPECT_EQ(stageAt.at(Stage::waiting), 0);

    struct Moment {
        const char* what;
        int64_t at, expected;
    };
    const std::vector<int64_t> registers = r.playedAt(kRegister);
    const std::vector<int64_t> loops = r.playedAt(kCountLoop);
    ASSERT_EQ(registers.size(), 4u);  // time, rows, card, coins
    ASSERT_EQ(loops.size(), 1u);      // only the row bonus is not 0
    // back() on an empty list would be undefined, so the list is checked before the last stop is
    // read from it.
    ASSERT_FALSE(r.audio().stopped().empty());
    ASSERT_GT(landed, 0);
    // The table pairs measured times with expected ones. A stage or row that never came makes at()
    // throw, so a missing step cannot pass unnoticed.
    const Moment moments[] = {
        // A zero time bonus shows "0" at once with the register, and no count-up.
        {"time stage", stageAt.at(Stage::timeBonus), 800},
        {"time row", rowAt.at(GameSummaryScreen::kTimeRow), 800},
        {"time register", registers[0] - t0, 800},
        // 500 ms later the row bonus counts up with the loop sound until it lands.
        {"row stage", stageAt.at(Stage::rowBonus), 1300},
        {"row row", rowAt.at(GameSummaryScreen::kRowsRow), 1300},
        {"count-up loop", loops[0] - t0, 1300},
        {"row register", registers[1] - t0, landed},
        {"loop stopped", r.audio().stopped().back().atMs - t0, landed},
        // The zero card bonus 500 ms after the landing.
        {"card stage", stageAt.at(Stage::cardBonus), landed + 500},
        {"card row", rowAt.at(GameSummaryScreen::kCardRow), landed + 500},
        {"card register", registers[2] - t0, landed + 500},
        // The coins stage begins 500 ms later; its row shows 500 ms into it.
        {"coins stage", stageAt.at(Stage::coins), landed + 1000},
        {"coins row", rowAt.at(GameSummaryScreen::kCoinsRow), landed + 1500},
        {"coins register", registers[3] - t0, landed + 1500},
        // Finished 500 ms after the coins showed; the button fades in over 500 ms.
        {"finished", stageAt.at(Stage::finished), landed + 2000},
        {"button faded in", buttonIn, landed + 2500},
    };
    // Sampling happens once per frame, so a moment may be seen up to a frame late; 17 ms allows
    // for that.
    for (const Moment& m : moments) {
        EXPECT_NEAR(static_cast<double>(m.at), static_cast<double>(m.expected), 17) << m.what;
    }
    // The loop has to be stopped on its own channel, otherwise it would sound on after the score
    // has landed.
    EXPECT_EQ(r.audio().stopped().back().channel, game::SoundManager::kCountUpChannel);
    EXPECT_LT(buttonAlphaAtFinish, 0.05);  // the fade has only just begun

    // Each tick halves the gap, from 100,000 + 400,000 / 2, and lands on the total.
    ASSERT_FALSE(shown.empty());
    // The early samples still show 100,000 until the first tick, so they are skipped. The ticks
    // then go 300,000, 400,000, 450,000 and so on towards 500,000.
    const auto firstMove = std::find_if(shown.begin(), shown.end(), [](int64_t v) { return v != 100000; });
    ASSERT_NE(firstMove, shown.end());
    EXPECT_EQ(*firstMove, 300000);
    // Sorted samples show that the score never steps back while it counts up.
    EXPECT_TRUE(std::is_sorted(shown.begin(), shown.end()));
    EXPECT_EQ(s.rowValue(GameSummaryScreen::kScoreRow), "500,000");
    // The row ends at 0 although its bonus was 400,000, because the count-up moves the amount into
    // the score row.
    EXPECT_EQ(s.rowValue(GameSummaryScreen::kRowsRow), "0");
    EXPECT_EQ(s.rowValue(GameSummaryScreen::kCardRow), "0");
    EXPECT_EQ(s.rowValue(GameSummaryScreen::kCoinsRow), "2");
    EXPECT_TRUE(r.shows("CONTINUE"));
}

TEST(GameSummary, TheButtonTakesNoPressBeforeTheTallyIsFinished) {
    EconomyRig r;
    r.profile().highScore = 99'000'000;
    const int64_t t0 = r.enterSummary({.finalScore = 5, .timeRemaining = 0, .bingoCard = &r.card(0), .level = 1});
    // The three times fall in the slide-in, the time stage and the card stage. With no completed
    // row there is no count-up to shift them.
    for (int64_t at : {100, 900, 2000}) {
        r.advanceTo(t0 + at);
        // The handler is called directly as well as through a touch, so the press must be refused
        // by the screen itself and not merely miss an invisible button.
        r.summary().pressButton();
        r.headless().tap(160, 420);
    }
    // An accepted press leaves after 550 ms, so 800 ms is long enough for a wrongly taken one to
    // show.
    r.advance(800);
    EXPECT_EQ(r.scenes().currentName(), "gameSummaryScreen");
    // The back key does nothing here, finished or not.
    r.advanceTo(t0 + 4000);
    r.headless().back();
    r.advance(800);
    EXPECT_EQ(r.scenes().currentName(), "gameSummaryScreen");
    EXPECT_TRUE(pressShownButton(r));
    EXPECT_TRUE(r.runUntilScene("homeScreen", 1000));
}

TEST(GameSummary, TheNewHighScoreOverlayShowsOnlyWhenTheTotalBeatsTheStoredBest) {
    struct Case {
        int64_t storedBest;
        bool overlay;
    };
    // The total is 500,000 in each case. A stored best of 499,999 is beaten, while an equal
    // 500,000 is not, so the comparison is strict.
    for (const Case c : {Case{0, true}, Case{499999, true}, Case{500000, false}, Case{600000, false}}) {
        SCOPED_TRACE(c.storedBest);
        EconomyRig r;
        r.profile().highScore = c.storedBest;
        const int64_t t0 =
            r.enterSummary({.finalScore = 100000, .timeRemaining = 0, .bingoCard = &r.card(2), .level = 1});
        // The answer is known on entry; the loop below then checks that the overlay really follows
        // it.
        EXPECT_EQ(r.summary().newHighScore(), c.overlay);
        bool seen = false;
        while (r.now() < t0 + 5000) {
            r.headless().frame();
            // seen stays true once set, so it does not matter on which frame the overlay came up.
            seen = seen || r.overlay() == "newHighScore";
        }
        EXPECT_EQ(seen, c.overlay);
        EXPECT_EQ(r.profile().highScore, std::max<int64_t>(c.storedBest, 500000));
    }
}

// A summary with nothing to count, finished and ready for its button.
int64_t finishedSummary(EconomyRig& r) {
    // A stored best this high is out of reach for the round, so no overlay covers the button.
    r.profile().highScore = 99'000'000;
    const int64_t t0 = r.enterSummary({.finalScore = 5, .timeRemaining = 0, .bingoCard = &r.card(0), .level = 1});
    // With nothing to count, the stages follow each other at 800, 1300, 1800 and 2300 ms, the
    // coins show at 2800, the tally finishes at 3300 and the button is fully in at 3800. At 4000
    // ms it can be pressed.
    r.advanceTo(t0 + 4000);
    return t0;
}

TEST(GameSummary, WithoutARequestTheButtonLeavesAt550Ms) {
    EconomyRig r;
    finishedSummary(r);
    // This press is the first ask of a new profile's rotation, which answers only on the third, so
    // nothing delays the exit.
    ASSERT_TRUE(pressShownButton(r));
    const int64_t pressed = r.now();
    ASSERT_TRUE(r.runUntilScene("homeScreen", 1000));
    EXPECT_NEAR(static_cast<double>(r.now() - pressed), 550, 20);
}

TEST(GameSummary, EveryThirdPressShowsTheFullScreenAdAndLeavesWhenItIsClosed) {
    EconomyRig r;
    // The rotation answers on every third ask: two were asked already.
    for (int i = 0; i < 2; ++i) EXPECT_FALSE(r.profile().getPester());
    finishedSummary(r);  // the ad cached on entry has loaded meanwhile
    // The press makes the third ask, and with ads on this turn belongs to the ad.
    ASSERT_TRUE(pressShownButton(r));
    ASSERT_TRUE(r.rig().runUntil([&r] { return !r.headless().findNamed("adCloseButton").empty(); }, 1000));
    // A whole second is well past the usual 550 ms, so still being on the summary shows that the
    // exit waits for the ad.
    r.advance(1000);
    EXPECT_EQ(r.scenes().currentName(), "gameSummaryScreen");  // waits for the ad
    const engine::SeenObject close = r.headless().findNamed("adCloseButton").front();
    r.headless().tap(close.centre().x, close.centre().y);
    // The 550 ms delay starts again when the ad is closed, not at the press.
    const int64_t closed = r.now();
    ASSERT_TRUE(r.runUntilScene("homeScreen", 1000));
    EXPECT_NEAR(static_cast<double>(r.now() - closed), 550, 40);
}

TEST(GameSummary, AnAdThatNeverAnswersDoesNotStrandThePlayer) {
    // The fallback network reports nothing when its full-screen ad is closed without a click.
    engine::DeviceProfile device = fixtures::GameRigOptions::englishSimulator();
    // The primary network is made to fail for full-screen ads, which hands the request to the
    // fallback.
    device.services = engine::Json::parse(R"({"ads": {"primary": {"fail": ["fullscreen"]}}})");
    EconomyRig r(device);
    for (int i = 0; i < 2; ++i) EXPECT_FALSE(r.profile().getPester());
    finishedSummary(r);
    ASSERT_TRUE(pressShownButton(r));
    r.advance(2000);
    // A loop instead of an assertion: the test goes on whether or not a close button is showing.
    for (const engine::SeenObject& close : r.headless().findNamed("adCloseButton")) {
        r.headless().tap(close.centre().x, close.centre().y);
    }
    r.advance(1000);
    ASSERT_EQ(r.scenes().currentName(), "gameSummaryScreen");
    // The button must work a second time. This is the fourth ask, which brings no new request, so
    // the press leads home.
    ASSERT_TRUE(pressShownButton(r));
    EXPECT_TRUE(r.runUntilScene("homeScreen", 1000));
}

TEST(GameSummary, TheRateRequestIsPutAndCarriedOutWhenItsOverlayEnds) {
    struct Case {
        const char* what;
        const char* button;
        bool popupAvailable;
        int64_t coinsWon;
    };
    for (const Case c : {Case{"declined", "cross", true, 0}, Case{"accepted", "tick", true, 100},
                         Case{"accepted without a rating popup", "tick", false, 0}}) {
        SCOPED_TRACE(c.what);
        engine::DeviceProfile device = fixtures::GameRigOptions::englishSimulator();
        // The last case accepts with no popup available: it must still lead home, but without
        // coins and without being marked as rated.
        device.capabilities.ratingPopupAvailable = c.popupAvailable;
        EconomyRig r(device);
        r.profile().adsRemoved = true;  // the ad's turn is skipped: the next is the rating
        for (int i = 0; i < 2; ++i) EXPECT_FALSE(r.profile().getPester());
        finishedSummary(r);
        // Read after entry, so the coins of the round are already included and the difference is
        // the rating's reward alone.
        const int64_t coins = r.profile().numCoins;
        ASSERT_TRUE(pressShownButton(r));
        r.advance(600);
        ASSERT_EQ(r.overlay(), "rateOrLike");
        EXPECT_TRUE(r.shows("Rate Game"));
        const auto button = r.headless().findNamed(c.button);
        ASSERT_EQ(button.size(), 1u);
        r.headless().tap(button[0].centre().x, button[0].centre().y);
        ASSERT_TRUE(r.runUntilScene("homeScreen", 2000));
        EXPECT_EQ(r.profile().numCoins, coins + c.coinsWon);
        // Being marked as rated goes together with the 100 coins; declining gives neither.
        EXPECT_EQ(r.profile().hasRated, c.coinsWon > 0);
        // The flag must be gone by the time home is reached, or a later visit could find the
        // answer again.
        EXPECT_FALSE(r.scenes().flag("ratedGame").has_value());
    }
}

TEST(GameSummary, EveryRoundOfAChainIsPaidAndRecordedOnItsOwn) {
    EconomyRig r;
    r.profile().numCoins = 0;
    r.profile().highScore = 99'000'000;
    // The first total is 50,000 + 2000 x 5 + 600,000 + 600,000 = 1,260,000.
    int64_t t0 = r.enterSummary({.finalScore = 50000, .timeRemaining = 2000, .bingoCard = &r.card(3), .level = 1});
    const int64_t firstTotal = r.summary().results().total;
    r.advanceTo(t0 + 5000);
    ASSERT_TRUE(r.tapText("NEXT LEVEL"));
    ASSERT_TRUE(r.runUntilScene("bonusScreen", 1000));
    r.advance(600);
    ASSERT_TRUE(r.tapText("PLAY"));
    ASSERT_TRUE(r.runUntilScene("gameScreen", 1000));

    // The second summary is entered directly, without playing the round. Its score starts from the
    // first total, and its one completed row adds 200,000, giving 1,461,000.
    t0 = r.enterSummary({.finalScore = firstTotal + 1000, .timeRemaining = 0, .bingoCard = &r.card(1, 6), .level = 2});
    const int64_t secondTotal = firstTotal + 1000 + 200000;
    EXPECT_EQ(r.summary().results().total, secondTotal);
    // A completed card pays 5 coins and the lost round 2. Each is paid once, though the second
    // score contains the first.
    EXPECT_EQ(r.profile().numCoins, 5 + 2);
    const game::LocalScoreDetails::Scores& local = r.game().localScoreDetails()->scores;
    // The table is ordered from the highest, so the later and larger total comes first and the
    // earlier one moves down instead of being replaced.
    EXPECT_EQ(local[0], secondTotal);
    EXPECT_EQ(local[1], firstTotal);
    r.advanceTo(t0 + 5000);
    ASSERT_TRUE(r.tapText("CONTINUE"));
    EXPECT_TRUE(r.runUntilScene("homeScreen", 1000));
}
