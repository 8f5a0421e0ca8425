/*
 * Pays out a finished round and shows it: the results are computed from the round's parameters,
 * reported to the player's profile and the local scores, then tallied row by row into the score.
 * Everything is settled on entry, so the tally that follows is display only and merely replays
 * results_. The tally is a chain of timers in which each stage starts the next, and the button
 * answers once the chain has finished. A press then leads on directly, through a full-screen ad or
 * through a request overlay, and these paths meet in leave(), which goes to the bonus screen after
 * a completed card and otherwise home.
 */
#include "game/screens/gameSummaryScreen.hpp"

#include <algorithm>
#include <utility>

#include "engine/app/platform.hpp"
#include "engine/core/log.hpp"
#include "engine/core/tween.hpp"
#include "engine/display/image.hpp"
#include "engine/display/rect.hpp"
#include "engine/display/text.hpp"
#include "engine/input/button.hpp"
#include "game/config/edition.hpp"
#include "game/game.hpp"
#include "game/gameScripts/bingoCard.hpp"
#include "game/gameScripts/gameDetails.hpp"
#include "game/gameScripts/localScoreDetails.hpp"
#include "game/gameScripts/playerDetails.hpp"
#include "game/gameScripts/soundManager.hpp"
#include "game/popups/newHighScore.hpp"
#include "game/popups/rateOrLike.hpp"
#include "game/scripts/analytics.hpp"
#include "game/scripts/lib_ad.hpp"
#include "game/screens/uiBuilder.hpp"
#include "game/scripts/textUtil.hpp"

namespace game {

namespace {

constexpr double kCentreX = engine::Metrics::kContentWidth / 2;
constexpr double kCentreY = engine::Metrics::kContentHeight / 2;

// The dialog, in the large dialog box's coordinates (it covers the content area).
constexpr double kTitleY = UiBuilder::kLargeDialogBandMiddle;
constexpr double kTitleSize = 26;
constexpr double kRowLeft = 34, kRowRight = 286;
constexpr double kRowSize = 20;
constexpr double kFirstRowY = 136;
constexpr double kRowPitch = 50;
// The coins row stands a little further apart from the four score rows.
constexpr double kCoinsRowExtra = 26;
constexpr double kButtonY = 420;
constexpr engine::Color kRowColour{214, 210, 226, 255};
// A thin rule between the score rows and the coins row.
constexpr double kRuleWidth = 252, kRuleHeight = 2;
constexpr engine::Color kRuleColour{255, 255, 255, 60};

// Indexed by Row, the same index setRow() uses for the values, so the order here must follow that
// enum. The entries are keys for getString(), not the text shown.
constexpr const char* kRowTitleKeys[GameSummaryScreen::kRowCount] = {"score:", "timeBonus", "rowBonus", "cardBonus",
                                                                       "coinBonus"};

// Keeps a negative clock or score from being subtracted from the payout.
int64_t nonNegative(int64_t v) { return v < 0 ? 0 : v; }

}  // namespace

// Works from its arguments alone and changes nothing, so it can be called without paying anyone.
SummaryResults SummaryResults::of(const GameSummaryParams& round, const GameDetails& tuning,
                                  const Edition& edition) {
    SummaryResults r;
    const int64_t timeRemaining = nonNegative(round.timeRemaining);
    // Without a card both fields keep their defaults, and the round is paid on its score and time.
    if (round.bingoCard) {
        r.completedRows = round.bingoCard->getNumCompletedRows();
        r.cardComplete = round.bingoCard->cardFinished();
    }
    if (r.cardComplete && timeRemaining == 0) {
        // Finished by a wrong answer whose penalty also emptied the clock: the round ended by
        // time, and pays as two rows.
        r.cardComplete = false;
        // Both corrections must come before the bonuses below, which read these fields: such a
        // round gets two row bonuses, no card bonus and the coins of an ordinary play.
        r.completedRows = 2;
    }
    // floor(timeRemaining / 1000 x points a second), in whole numbers.
    r.timeBonus = timeRemaining * tuning.timeBonusPerSecond / 1000;
    // Widened before multiplying, so that the product is worked out in 64 bits.
    r.rowBonus = static_cast<int64_t>(r.completedRows) * tuning.completedRowBonus;
    // Comes on top of the row bonus, which a completed card is paid as well.
    r.cardBonus = r.cardComplete ? tuning.completedCardBonus : 0;
    r.coinsAwarded = r.cardComplete ? edition.coinsPerComplete : edition.coinsPerPlay;
    // Coins are kept apart and do not count towards the total.
    r.total = nonNegative(round.finalScore) + r.timeBonus + r.rowBonus + r.cardBonus;
    return r;
}

GameSummaryScreen::GameSummaryScreen(Game& game) : Screen(game) {}

// The ad callback holds only a weak reference to alive_, so a report that comes after the screen
// is gone finds it false or expired and does nothing. The count-up timer captures this and has to
// stop here too.
GameSummaryScreen::~GameSummaryScreen() {
    *alive_ = false;
    countUp_.cancel();
}

// ----- Building (once) -----

void GameSummaryScreen::created() {
    Game& g = game();
    view().name = kName;
    const engine::Metrics& m = g.metrics();
    engine::Resources& res = g.platform().resources();

    // Spans the total screen, margins outside the content area included. It stays out of the
    // dialog group so that it can fade in place while the dialog slides.
    backdrop_ = view().add<engine::Rect>(m.totalWidth, m.totalHeight);
    backdrop_->name = "backdrop";
    backdrop_->setFillColor(engine::colors::black);
    backdrop_->anchorX = 0;
    backdrop_->anchorY = 0;
    backdrop_->x = m.leftX;
    backdrop_->y = m.topY;

    dialog_ = view().add<engine::Group>();
    dialog_->name = "summaryDialog";
    auto* box = dialog_->add<engine::Image>(res, "assets/images/largeDialogBox.png", UiBuilder::kLargeDialogWidth,
                                            UiBuilder::kLargeDialogHeight);
    box->name = "largeDialogBox";
    box->x = kCentreX;
    box->y = kCentreY;

    // Built with a blank; workOutResults() puts in the title that fits each round.
    title_ = dialog_->insert(g.uiBuilder().BuildDropShadowText(" ", g.edition().londrinaSolid, kTitleSize));
    title_->name = "dialogTitle";
    title_->x = kCentreX;
    title_->y = kTitleY;

    for (int i = 0; i < kRowCount; ++i) {
        // With the coins row at index 4 the rows stand at 136, 186, 236, 286 and, with the extra
        // gap, 362.
        const double y = kFirstRowY + i * kRowPitch + (i == kCoinsRow ? kCoinsRowExtra : 0);
        auto* t = dialog_->add<engine::Text>(res, engine::TextOptions{.text = g.getString(kRowTitleKeys[i]),
                                                                      .font = g.edition().russoOne,
                                                                      .fontSize = kRowSize,
                                                                      .color = kRowColour});
        t->anchorX = 0;
        t->x = kRowLeft;
        t->y = y;
        auto* v = dialog_->add<engine::Text>(res, engine::TextOptions{.text = "",
                                                                      .font = g.edition().russoOne,
                                                                      .fontSize = kRowSize,
                                                                      .align = engine::TextAlign::right,
                                                                      .color = kRowColour});
        v->name = std::string("summaryValue") + std::to_string(i);
        // Anchored on the right, so the last digits stay in line while the numbers change length
        // during the count.
        v->anchorX = 1;
        v->x = kRowRight;
        v->y = y;
        rowTitles_[static_cast<size_t>(i)] = t;
        rowValues_[static_cast<size_t>(i)] = v;
    }
    auto* rule = dialog_->add<engine::Rect>(kRuleWidth, kRuleHeight);
    rule->setFillColor(kRuleColour);
    rule->x = kCentreX;
    // Halfway between the last score row and the coins row: 136 + 3.5 x 50 + 13 = 324, between 286
    // and 362.
    rule->y = kFirstRowY + (static_cast<double>(kCoinsRow) - 0.5) * kRowPitch + kCoinsRowExtra / 2;

    // Both buttons stand at the foot of the box and share one handler; only one ever shows.
    continueButton_ = dialog_->insert(g.uiBuilder().BuildButton(g.getString("CONTINUE"), [this](engine::Button&) {
        pressButton();
    }));
    nextLevelButton_ = dialog_->insert(g.uiBuilder().BuildButton(g.getString("NEXTLEVEL"), [this](engine::Button&) {
        pressButton();
    }));
    continueButton_->name = "continueButton";
    nextLevelButton_->name = "nextLevelButton";
    for (engine::Button* b : {continueButton_, nextLevelButton_}) {
        b->x = kCentreX;
        b->y = kButtonY;
    }
}

// ----- Entering: the results are worked out, paid and saved once, here -----

void GameSummaryScreen::entered() {
    // Clears whatever an earlier visit left behind. With the stage back at waiting, pressButton()
    // ignores presses until the new tally has finished.
    cancelTimers();
    countUp_.cancel();
    countUpChannel_.reset();
    pressed_ = false;
    leaving_ = false;
    waitingForAd_ = false;
    stage_ = Stage::waiting;

    // The ad is requested now so that it has the length of the tally to load before a button press
    // may ask for it. The same flag raises the dialog.
    const bool ads = adsShown();
    if (ads) cacheFullScreenAd();
    // The box covers the content area: on a screen without room above it the dialog is
    // made a little smaller instead of losing its top rim.
    placement_ = UiBuilder::placePanel(game().metrics(), ads ? kAdRaise : 0, 0, engine::Metrics::kContentHeight);

    const GameSummaryParams* given = params<GameSummaryParams>();
    if (!given) engine::log("gameSummaryScreen entered without a round's result: nothing to pay");
    // Must come before showDialog(), which shows finalScore_, and before the first stage, which
    // reads results_. Without a given result a default one takes the same path, so the player
    // still gets a button that leads on.
    workOutResults(given ? *given : GameSummaryParams{});
    showDialog();
    after(kTallyStartMs, [this] { startStage(Stage::timeBonus); });
}

// Run this once per round: it calls gameFinished() on the profile and on the local scores, and a
// second call would report the same round again.
void GameSummaryScreen::workOutResults(const GameSummaryParams& round) {
    Game& g = game();
    const GameDetails defaults;
    // The reference may point at the local defaults, so it must not be kept beyond this function.
    const GameDetails& tuning = g.gameDetails() ? *g.gameDetails() : defaults;
    results_ = SummaryResults::of(round, tuning, g.edition());
    finalScore_ = nonNegative(round.finalScore);

    // Tests the corrected result, so a card finished by the answer that emptied the clock is
    // titled and logged as game over.
    if (results_.cardComplete) {
        logAnalyticsEvent("gameEnded - board complete");
        UiBuilder::UpdateEmbosedText(*title_, g.getString("roundComplete"));
    } else {
        logAnalyticsEvent("gameEnded - game over");
        UiBuilder::UpdateEmbosedText(*title_, g.getString("gameOver"));
    }

    PlayerDetails* profile = g.playerDetails();
    // The answer is kept until finish(), which announces a high score only after the tally.
    newHighScore_ = profile ? profile->gameFinished(results_.coinsAwarded, results_.total) : false;
    if (results_.cardComplete) {
        destination_ = BonusScreen::kName;
        // The total carries over as the next round's starting score. Level 3 leads to 4; a level
        // below 1 is treated as 1 and leads to 2.
        nextLevel_ = {.level = std::max(1, round.level) + 1, .startingScore = results_.total};
    } else {
        destination_ = "homeScreen";
        nextLevel_ = {};
    }
    LocalScoreDetails* local = g.localScoreDetails();
    localPosition_ = local ? local->gameFinished(results_.total) : LocalScoreDetails::kNotPlaced;
}

void GameSummaryScreen::showDialog() {
    const engine::Metrics& m = game().metrics();
    setRow(kScoreRow, TextUtil::scoreToCommaString(finalScore_));
    for (int i = kTimeRow; i < kRowCount; ++i) setRow(static_cast<Row>(i), "");
    // target_ is the running total of the tally. It starts at the round's score and each bonus
    // stage adds its amount, so after the card bonus it equals results_.total.
    shownScore_ = target_ = finalScore_;

    // finish() hides one button and fades in the other, so both are restored here. Their tweens
    // are cancelled first, or a fade still running could bring back the alpha.
    for (engine::Button* b : {continueButton_, nextLevelButton_}) {
        engine::tween::cancelAll(b);
        b->alpha = 0;
        b->xScale = b->yScale = 1;
        b->isVisible = true;
    }
    engine::tween::cancelAll(dialog_);
    engine::tween::cancelAll(backdrop_);
    // Starts at the right edge of the screen and slides to its place; leave() sends it back the
    // same way.
    dialog_->x = m.rightX;
    dialog_->y = placement_.y;
    dialog_->xScale = dialog_->yScale = placement_.scale;
    backdrop_->alpha = 0;
    const engine::TweenOptions in{.time = kEntryMs, .easing = engine::ease::outExpo};
    engine::tween::to(dialog_, {.x = placement_.x}, in);
    engine::tween::to(backdrop_, {.alpha = kBackdropOpacity}, in);
    setBackFunc({});
}

// The repeating count-up has its own handle and a looping sound, so it is stopped separately from
// the delayed steps.
void GameSummaryScreen::left() {
    cancelTimers();
    stopCountUp();
}

// ----- The tally: time bonus, row bonus, card bonus, coins, finished -----

void GameSummaryScreen::startStage(Stage stage) {
    // Each bonus stage is given its successor here, so a change to the order of the tally is made
    // in these arguments.
    switch (stage) {
        case Stage::timeBonus: bonusStage(kTimeRow, results_.timeBonus, Stage::rowBonus); break;
        case Stage::rowBonus: bonusStage(kRowsRow, results_.rowBonus, Stage::cardBonus); break;
        case Stage::cardBonus: bonusStage(kCardRow, results_.cardBonus, Stage::coins); break;
        case Stage::coins: coinsStage(); break;
        case Stage::finished: finish(); break;
        case Stage::waiting: break;
    }
}

void GameSummaryScreen::bonusStage(Row row, int64_t amount, Stage next) {
    stage_ = row == kTimeRow ? Stage::timeBonus : row == kRowsRow ? Stage::rowBonus : Stage::cardBonus;
    // Begins where the previous stage landed. With a score of 1000 and a time bonus of 123, the
    // count runs from 1000 to 1123.
    shownScore_ = target_;
    target_ = shownScore_ + amount;
    SoundManager* sounds = game().soundManager();
    // Nothing to count, so the timer and the looping sound are skipped; the register and the pause
    // remain, which keeps the rhythm of the tally.
    if (amount == 0) {
        setRow(row, "0");
        if (sounds) sounds->CountUpRegister();
        after(kStageGapMs, [this, next] { startStage(next); });
        return;
    }
    setRow(row, TextUtil::scoreToCommaString(amount));
    if (sounds) countUpChannel_ = sounds->CountUpLoop();
    countUp_.cancel();
    countUp_ = game().platform().timers().every(kCountUpTickMs, [this, row, next] { countUpTick(row, next); });
}

void GameSummaryScreen::countUpTick(Row row, Stage next) {
    // Closes half of the remaining gap at each tick, fast at first and then slower. With 100 left
    // the score gains 50, and the next tick measures 50. In whole numbers a gap of 1 halves to 0,
    // so without the landing threshold the count would never reach its target.
    int64_t gap = target_ - shownScore_;
    if (gap < kLandingGap) {
        gap = 0;
        shownScore_ = target_;
    } else {
        shownScore_ += gap / 2;
    }
    // The score fills up while the bonus drains to "0".
    setRow(kScoreRow, TextUtil::scoreToCommaString(shownScore_));
    // Shows the gap as measured at the start of this tick, and "0" on landing.
    setRow(row, TextUtil::scoreToCommaString(gap));
    if (gap != 0) return;
    // Stops the timer before the next stage is scheduled; otherwise every further tick would land
    // again and start that stage once more.
    stopCountUp();
    if (SoundManager* sounds = game().soundManager()) sounds->CountUpRegister();
    after(kStageGapMs, [this, next] { startStage(next); });
}

void GameSummaryScreen::stopCountUp() {
    countUp_.cancel();
    // An empty channel means no loop is playing, so repeated calls are harmless and the sound
    // manager is told only once.
    if (!countUpChannel_) return;
    countUpChannel_.reset();
    if (SoundManager* sounds = game().soundManager()) sounds->StopCountUp();
}

void GameSummaryScreen::coinsStage() {
    // The card stage moved on 500 ms after it landed; the coins show another 500 ms later
    // (a plain number, with the register), and 500 ms after that the tally is finished.
    stage_ = Stage::coins;
    after(kStageGapMs, [this] {
        // Display only: the coins went to the profile in workOutResults(), and the score row stays
        // as it is.
        setRow(kCoinsRow, std::to_string(results_.coinsAwarded));
        if (SoundManager* sounds = game().soundManager()) sounds->CountUpRegister();
        after(kStageGapMs, [this] { startStage(Stage::finished); });
    });
}

void GameSummaryScreen::finish() {
    stage_ = Stage::finished;
    // Closing this overlay does not leave the summary, since overlayEnded() leads on only after
    // the request overlay. The button waits underneath.
    if (newHighScore_ && scenes().isRegistered(kNewHighScore)) {
        scenes().showOverlay(kNewHighScore,
                             NewHighScoreParams{.highScore = results_.total, .localPosition = localPosition_});
    }
    // The two buttons share one spot, so the one not needed is hidden outright. Presses count from
    // the moment the stage is finished, even during the fade.
    engine::Button* shown = results_.cardComplete ? nextLevelButton_ : continueButton_;
    engine::Button* other = results_.cardComplete ? continueButton_ : nextLevelButton_;
    other->isVisible = false;
    engine::tween::to(shown, {.alpha = 1}, {.time = kButtonFadeMs});
}

// ----- Leaving -----

void GameSummaryScreen::pressButton() {
    // The order of the checks matters: waitingForAd_ is tested before pressed_, because the press
    // that opened the ad has already set pressed_ and a second one would otherwise be dropped.
    if (stage_ != Stage::finished || leaving_) return;
    if (waitingForAd_) {
        // A fallback network's full-screen ad reports nothing when it is closed without a
        // click: a press after it has gone leads on instead of leaving the player stuck.
        buttonFeedback(game(), results_.cardComplete ? *nextLevelButton_ : *continueButton_);
        leave();
        return;
    }
    // Stays set until the next entry, so the profile is asked for a request once per visit and
    // further presses behind the request overlay do nothing.
    if (pressed_) return;
    pressed_ = true;
    buttonFeedback(game(), results_.cardComplete ? *nextLevelButton_ : *continueButton_);
    PlayerDetails* profile = game().playerDetails();
    const std::optional<PlayerDetails::Pester> pester = profile ? profile->getPester() : std::nullopt;
    if (!pester) {
        leave();
    } else if (*pester == PlayerDetails::Pester::showAd) {
        showFullScreenAd();
    } else {
        putRequest(*pester);
    }
}

bool GameSummaryScreen::keyPressed(const std::string& keyName) {
    // Enter and Space are the button that leads on (once it has come up).
    if (!engine::isConfirmKey(keyName)) return false;
    pressButton();
    // A confirm key counts as handled even while the tally runs and the press itself is ignored.
    return true;
}

void GameSummaryScreen::leave() {
    // A press, an ad report and the end of the request overlay can all lead here; the first one
    // wins, so the scene change is scheduled once.
    if (leaving_) return;
    leaving_ = true;
    // From here on a late ad report is ignored.
    waitingForAd_ = false;
    const engine::Metrics& m = game().metrics();
    const engine::TweenOptions out{.time = kLeaveMs, .easing = engine::ease::outExpo};
    engine::tween::cancelAll(dialog_);
    engine::tween::cancelAll(backdrop_);
    engine::tween::to(dialog_, {.x = m.rightX}, out);
    engine::tween::to(backdrop_, {.alpha = 0}, out);
    // Delayed so that the slide and the fade can be seen before the scene changes.
    after(kSceneChangeMs, [this] {
        if (destination_ == BonusScreen::kName) {
            scenes().gotoScene(destination_, nextLevel_);
        } else {
            scenes().gotoScene(destination_);
        }
    });
}

void GameSummaryScreen::overlayEnded(const std::string& overlay) {
    // The back key does nothing on this screen, whatever was up.
    setBackFunc({});
    // Other overlays, such as the new high score, return the player to the summary and its button.
    if (overlay == kRateOrLike) {
        // The accepted request is carried out (a like check may complete later, whatever
        // screen is showing then); accepted or declined, the summary leaves at once.
        RateOrLike::carryOut(game());
        leave();
    }
}

// ----- The services around the summary -----

void GameSummaryScreen::logAnalyticsEvent(const std::string& name) {
    if (Analytics* analytics = game().analytics()) analytics->logEvent(name);
}

void GameSummaryScreen::cacheFullScreenAd() {
    if (LibAds* ads = game().libAds()) ads->cacheFullScreenAd();
}

void GameSummaryScreen::showFullScreenAd() {
    LibAds* ads = game().libAds();
    if (!ads) {
        leave();
        return;
    }
    // Marks the ad as pending for both the report and a second press; whichever comes first calls
    // leave(), which clears it.
    waitingForAd_ = true;
    // Whatever the ad module reports ("adNotAvailable", "adClicked" or "adClosed"), the
    // summary leaves; the answer never comes within the call.
    ads->showFullScreenAd([this, alive = std::weak_ptr<bool>(alive_)](const std::string&) {
        // The screen must still exist and still be waiting. An ad that reports a click and then
        // its closing thus leads on once.
        const auto a = alive.lock();
        if (a && *a && waitingForAd_) leave();
    });
}

// At most one flag is set. The showAd case does not come here, as pressButton() sends it to
// showFullScreenAd().
void GameSummaryScreen::putRequest(PlayerDetails::Pester request) {
    // Carried out when the overlay has ended (overlayEnded).
    scenes().showOverlay(kRateOrLike, RateOrLikeParams{.rateGame = request == PlayerDetails::Pester::rateGame,
                                                       .likeUs = request == PlayerDetails::Pester::likeUs,
                                                       .likeGame = request == PlayerDetails::Pester::likeGame});
}

// ----- Small helpers -----

std::string GameSummaryScreen::rowValue(Row row) const {
    // Empty until created() has built the rows.
    const engine::Text* t = rowValues_[static_cast<size_t>(row)];
    return t ? t->text() : std::string();
}

void GameSummaryScreen::setRow(Row row, const std::string& value) {
    // The rows must already be built, so this may be called only after created().
    rowValues_[static_cast<size_t>(row)]->setText(value);
}

}  // namespace game
