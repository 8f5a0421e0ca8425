/*
 * Runs one bingo round on screen: it builds the display objects once, lays them out and resets
 * them on each entry, and turns presses, keys and clock ticks into calls on round_, whose replies
 * say what to show. The round object judges answers and keeps score, shields and time; the code
 * here moves, draws, plays sounds and schedules. Control passes from created and entered through
 * the countdown overlay to startPlay, then through answers and ticks until endByTime or endByCard
 * brings up the end message and leave changes the scene. Two ball displays take turns, so one can
 * depart while the next rolls in. placeEverything has to run before anything that reads layout_,
 * and round_.begin before the top bar's texts are refreshed.
 */
#include "game/screens/gameScreen.hpp"

#include <algorithm>
#include <cmath>
#include <numbers>
#include <string>
#include <utility>

#include "engine/app/platform.hpp"
#include "engine/core/log.hpp"
#include "engine/display/bitmap_fonts.hpp"
#include "engine/display/bitmap_text.hpp"
#include "engine/display/image.hpp"
#include "engine/display/particle_emitter.hpp"
#include "engine/display/rect.hpp"
#include "engine/display/text.hpp"
#include "engine/input/button.hpp"
#include "game/config/edition.hpp"
#include "game/game.hpp"
#include "game/gameScripts/playerDetails.hpp"
#include "game/gameScripts/gameDetails.hpp"
#include "game/gameScripts/soundManager.hpp"
#include "game/screens/gameSummaryScreen.hpp"
#include "game/screens/uiBuilder.hpp"
#include "game/scripts/lib_ad.hpp"
#include "game/scripts/textUtil.hpp"

namespace game {

namespace {

using engine::ease::inExpo;
using engine::ease::linear;
using engine::ease::outExpo;
using Layout = GameScreenLayout;

constexpr const char* kPauseImage = "assets/images/pause.png";
constexpr const char* kShieldImage = "assets/images/helperShield.png";
constexpr const char* kClockBorderImage = "assets/images/clockBorder.png";
constexpr const char* kScoreBgImage = "assets/images/scoreBg.png";
constexpr const char* kLeftQuillowImage = "assets/images/leftQuillow.png";
constexpr const char* kRightQuillowImage = "assets/images/rightQuillow.png";
constexpr const char* kBoardImage = "assets/images/board.png";
constexpr const char* kSmallQuillowImage = "assets/images/smallQuillow.png";
constexpr const char* kSplatImage = "assets/images/splatQuillow.png";
constexpr const char* kLargeQuillowImage = "assets/images/largeQuillow.png";
constexpr const char* kTickImage = "assets/images/SideTick.png";
constexpr const char* kCrossImage = "assets/images/SideCross.png";
constexpr const char* kFlareImage = "assets/particles/flare.png";

constexpr double kTopBarTextSize = 24;
constexpr double kPauseSize = 36;
constexpr double kEndMessageSize = 50;
constexpr double kScoreScale = 0.5;
constexpr double kCellNumberScale = 0.55;
constexpr double kBallNumberScale = 0.5;
constexpr double kPressScale = 0.95;
constexpr double kAnswerPressMs = 80;
constexpr double kPausePressMs = 100;
constexpr double kKeyHintSize = 12;
constexpr double kKeyHintPadX = 7, kKeyHintPadY = 3;
constexpr double kKeyHintGap = 8;     // from the button it names
constexpr double kKeyHintMargin = 4;  // from the screen's edge
// Translucent, with an alpha of 170 out of 255, so the scene still shows through behind the label
// at about a third of its strength.
constexpr engine::Color kKeyHintBack{20, 8, 40, 170};
// One pulse takes twice kClockPulseMs: 250 ms growing to 1.5 and 250 ms shrinking back to 1.
constexpr double kClockPulseScale = 1.5;
constexpr double kClockPulseMs = 250;
constexpr double kBallLeaveScale = 0.2;
// The number sits on the quillow's white belly disc, a little below the figure's centre.
constexpr double kCellNumberY = 2;
constexpr double kBallNumberY = 1;
// The sparkle starts and ends this far outside the screen's side edges, so it is not seen
// appearing or stopping.
constexpr double kSweepMargin = 30;
constexpr double kSweepMs = 500;

// Numbers on the white belly discs are printed in the stage's deep violet.
constexpr engine::Color kDiscInk{59, 30, 110, 255};
constexpr engine::Color kFlashRed{230, 30, 40, 255};
// Same red as kFlashRed with alpha 0, so the gradient changes in opacity alone and does not drift
// towards another hue on its way inwards.
constexpr engine::Color kFlashClear{230, 30, 40, 0};

std::string multiplierLabel(int m) { return "x" + std::to_string(m); }

}  // namespace

// Makes an easing that jitters around the start value and ignores the change argument, so the
// tween's target must equal its start. Each step draws j with R(-5, 5) and scales it by the share
// of time left: at t = 100 of 200, j = 4 gives start + 2. At or past the end, or with no duration,
// it returns exactly start, so nothing is left displaced. The generator is captured by reference
// and must outlive the tween.
engine::Easing shakeEasing(engine::Random& random) {
    return [&random](double t, double tMax, double start, double) {
        if (tMax <= 0 || t >= tMax) return start;
        const int j = random.R(-5, 5);
        return start + j * (1 - t / tMax);
    };
}

GameScreen::GameScreen(Game& game) : Screen(game), round_(game.platform().random()) {}

engine::Platform& GameScreen::platform() const { return game().platform(); }

// Dereferences the game's pointer, so the sound manager must exist before any method here plays a
// sound.
SoundManager& GameScreen::sounds() const { return *game().soundManager(); }

// A player without a profile counts as not having removed ads, and the layout is computed
// accordingly.
bool GameScreen::adsRemoved() const {
    const PlayerDetails* profile = game().playerDetails();
    return profile && profile->adsRemoved;
}

// The callbacks of both repeating timers hold this, so they must not fire once the screen is gone.
GameScreen::~GameScreen() { stopClock(); }

// ---------------------------------------------------------------------------------------------
// Building: everything once, in the order it is stacked.

void GameScreen::created() {
    view().name = kName;
    buildTopBar();
    buildBoard();
    buildEmitter();
    buildBallDisplays();
    // The single space is a placeholder; showEndMessage puts in the real wording, and until then
    // resetDisplays keeps the text at alpha 0.
    endMessage_ = view().insert(game().uiBuilder().BuildDropShadowText(" ", game().edition().londrinaSolid, kEndMessageSize));
    endMessage_->name = "endMessage";
    buildButtons();
    buildFlash();
    // On a device without a keyboard keyHints_ is not built, which is what the null checks in
    // showKeyHints, hideKeyHints and left are for.
    if (platform().device().capabilities.keyboard) buildKeyHints();
}

// The round's keys, each on a dark label: above the cross, above the tick, left of the pause
// button. The texts name the arrow keys <LEFT> and <RIGHT>; the system font draws the arrows,
// which the game's own faces lack.
std::string GameScreen::withArrows(std::string text) {
    for (const auto& [name, arrow] : {std::pair<std::string, std::string>{"<LEFT>", "\u2190"}, {"<RIGHT>", "\u2192"}}) {
        // The search resumes behind the arrow just put in, counted in bytes, so a name that occurs
        // several times is replaced each time and the new text is not scanned again.
        for (size_t at = text.find(name); at != std::string::npos; at = text.find(name, at + arrow.size())) {
            text.replace(at, name.size(), arrow);
        }
    }
    return text;
}

void GameScreen::buildKeyHints() {
    keyHints_ = view().add<engine::Group>();
    keyHints_->name = "keyHints";
    keyHints_->isVisible = false;
    // The order fixes the meaning of the indices in keyHint_: 0 is the cross, 1 the tick, 2 the
    // pause button. showKeyHints places them by these numbers.
    const char* keys[] = {"keyHintCross", "keyHintTick", "keyHintPause"};
    for (size_t i = 0; i < keyHint_.size(); ++i) {
        auto* hint = keyHints_->add<engine::Group>();
        // Added before the text so that it lies behind it, and with a dummy size because the text
        // has not been measured yet. It must stay the first child: showKeyHints takes the label's
        // width from child(0).
        auto* back = hint->add<engine::Rect>(1, 1);
        back->setFillColor(kKeyHintBack);
        auto* text = hint->add<engine::Text>(platform().resources(),
                                             engine::TextOptions{.text = withArrows(game().getString(keys[i])),
                                                                 .font = "system",
                                                                 .fontSize = kKeyHintSize,
                                                                 .align = engine::TextAlign::center,
                                                                 .color = engine::colors::white});
        // The padding counts on both sides: a text 50 wide and 14 high gets a back of 64 by 20.
        back->setSize(text->width() + 2 * kKeyHintPadX, text->height() + 2 * kKeyHintPadY);
        keyHint_[i] = hint;
    }
}

// Places the labels from the current layout and fades them in. keyHintsShown_ is set on the first
// call and no method here clears it, so a later round on the same screen object goes without them.
void GameScreen::showKeyHints() {
    if (!keyHints_ || keyHintsShown_) return;
    keyHintsShown_ = true;
    const auto& l = layout_;
    const auto width = [](engine::Group* g) { return g->child(0)->width(); };
    // Keeps a label's centre far enough inside for its whole width plus the margin to fit: with
    // the left edge at 0 and a half width of 40, x is at least 44. The label must be narrower than
    // the screen less both margins, since std::clamp needs its lower bound not to exceed the
    // upper.
    const auto within = [&l](double x, double half) {
        return std::clamp(x, l.screen.leftX + half + kKeyHintMargin, l.screen.rightX - half - kKeyHintMargin);
    };
    const double aboveButtons = l.cross.y - Layout::kButtonHeight / 2 - kKeyHintGap;
    keyHint_[0]->x = within(l.cross.x, width(keyHint_[0]) / 2);
    keyHint_[0]->y = aboveButtons;
    keyHint_[1]->x = within(l.tick.x, width(keyHint_[1]) / 2);
    keyHint_[1]->y = aboveButtons;
    // Puts the label's right end 8 units left of the button: a label 60 wide is centred at pause.x
    // - 18 - 8 - 30, that is pause.x - 56.
    keyHint_[2]->x = l.pause.x - kPauseSize / 2 - kKeyHintGap - width(keyHint_[2]) / 2;
    // The pause position is relative to the top bar, while the hints hang directly in the view, so
    // the bar's own y is added.
    keyHint_[2]->y = l.topBarY() + l.pause.y;
    engine::tween::cancelAll(keyHints_);
    keyHints_->isVisible = true;
    keyHints_->alpha = 0;
    engine::tween::to(keyHints_, {.alpha = 1}, {.time = kKeyHintFadeMs});
}

// Fades the labels out and hides them only when the fade is done. Does nothing when there are no
// labels or they are not showing, so it can be called at the end of any round.
void GameScreen::hideKeyHints() {
    if (!keyHints_ || !keyHints_->isVisible) return;
    engine::tween::cancelAll(keyHints_);
    engine::Group* hints = keyHints_;
    engine::tween::to(hints, {.alpha = 0}, {.time = kKeyHintFadeMs, .onComplete = [hints] { hints->isVisible = false; }});
}

void GameScreen::buildTopBar() {
    auto& res = platform().resources();
    // The bar's parts are children of this group and keep positions relative to it, so the
    // entrance and exit slides need to move only the group.
    topBar_ = view().add<engine::Group>();
    topBar_->name = "topBar";
    leftQuillow_ = topBar_->add<engine::Image>(res, kLeftQuillowImage);
    rightQuillow_ = topBar_->add<engine::Image>(res, kRightQuillowImage);
    multiplierText_ = topBar_->insert(game().uiBuilder().BuildDropShadowText("x1", game().edition().russoOne, kTopBarTextSize));
    multiplierText_->name = "multiplier";
    for (size_t i = 0; i < shieldIcons_.size(); ++i) {
        shieldIcons_[i] = topBar_->add<engine::Image>(res, kShieldImage, Layout::kShieldSize, Layout::kShieldSize);
        shieldIcons_[i]->name = "shield";
    }
    // Pausing acts on release, unlike the answer buttons, which act on press.
    pauseButton_ = topBar_->add<engine::Button>(
        res, engine::ButtonOptions{.defaultFile = kPauseImage,
                                   .width = kPauseSize,
                                   .height = kPauseSize,
                                   .onRelease = [this](engine::Button&) { pressPause(); }});
    pauseButton_->name = "pauseButton";
    clockBorder_ = topBar_->add<engine::Image>(res, kClockBorderImage);
    clockText_ = topBar_->insert(game().uiBuilder().BuildDropShadowText("90", game().edition().russoOne, kTopBarTextSize));
    clockText_->name = "clock";
    scoreBg_ = topBar_->add<engine::Image>(res, kScoreBgImage);
    scoreText_ = topBar_->add<engine::BitmapText>(game().bitmapFonts()->find("Digital_45"), "0");
    scoreText_->xScale = scoreText_->yScale = kScoreScale;
    scoreText_->name = "score";
}

// Gives each cell a figure, a splat and a number at the same spot, stacked in that order. As
// children of board_ they follow it when it slides or shakes. All start hidden; showCard reveals
// the filled ones and markCell swaps in the splat.
void GameScreen::buildBoard() {
    auto& res = platform().resources();
    board_ = view().add<engine::Group>();
    board_->name = "board";
    board_->add<engine::Image>(res, kBoardImage);
    auto font = game().bitmapFonts()->find("Scada_17");
    for (int r = 0; r < BingoCard::kNumRows; ++r) {
        for (int c = 0; c < BingoCard::kNumColumns; ++c) {
            const auto o = Layout::cellOffset(r, c);
            Cell& cell = cells_[static_cast<size_t>(r)][static_cast<size_t>(c)];
            cell.figure = board_->add<engine::Image>(res, kSmallQuillowImage);
            cell.splat = board_->add<engine::Image>(res, kSplatImage);
            cell.number = board_->add<engine::BitmapText>(font);
            cell.number->xScale = cell.number->yScale = kCellNumberScale;
            cell.number->setColor(kDiscInk);
            cell.figure->name = "cellFigure";
            cell.splat->name = "cellSplat";
            cell.number->name = "cellNumber";
            cell.figure->x = cell.splat->x = cell.number->x = o.x;
            cell.figure->y = cell.splat->y = o.y;
            cell.number->y = o.y + kCellNumberY;
            cell.figure->isVisible = cell.splat->isVisible = cell.number->isVisible = false;
        }
    }
}

void GameScreen::buildEmitter() {
    engine::EmitterOptions o;
    o.particle.image = kFlareImage;
    o.particle.width = o.particle.height = 64;
    o.particle.lifeTime = 800;
    o.particle.blend = engine::BlendMode::add;
    o.particle.velocity = 60;
    o.particle.velocityVariation = 40;
    o.particle.direction = 0;
    o.particle.directionVariation = 360;
    o.particle.rotationVariation = 360;
    o.particle.alphaStart = 1;
    o.particle.fadeInSpeed = 1;
    o.particle.fadeOutSpeed = -1;
    o.particle.fadeOutDelay = 0;
    o.particle.scaleStart = 2;
    o.particle.scaleInSpeed = 0.5;
    o.particle.scaleOutSpeed = -1;
    o.particle.scaleOutDelay = 0;
    // Judged against the bounds that placeEverything stores in the emitter's options on each
    // entry.
    o.particle.killOutsideScreen = true;
    o.emissionRate = 20;
    o.duration = 1000;
    // One start gives one run, so sweepRow has to start the emitter again for each completed row.
    o.loop = false;
    emitter_ = view().add<engine::ParticleEmitter>(platform().resources(), platform().timers(),
                                                   platform().random(), o);
    emitter_->name = "MyEmitter";
}

// Builds the displays complete with a number and one hidden icon per special ball, so that rollIn
// only has to switch visibility and set text during play.
void GameScreen::buildBallDisplays() {
    auto& res = platform().resources();
    auto font = game().bitmapFonts()->find("Scada_50");
    for (auto& d : displays_) {
        d.group = view().add<engine::Group>();
        d.group->name = "ballDisplay";
        d.group->add<engine::Image>(res, kLargeQuillowImage);
        d.number = d.group->add<engine::BitmapText>(font);
        d.number->xScale = d.number->yScale = kBallNumberScale;
        d.number->y = kBallNumberY;
        d.number->setColor(kDiscInk);
        // Balls above 90 show an icon instead of a number. The icon for ball v is stored at v -
        // 91, so ball 91 is at 0 and ball 93 at 2; rollIn relies on the same offset, and icons
        // must have room up to the last ball.
        for (int v = 91; v <= round_.balls().getLastBall(); ++v) {
            auto icon = Balls::getIconForBall(v);
            auto* img = d.group->add<engine::Image>(res, std::string(icon.value_or("")), Layout::kIconSize,
                                                    Layout::kIconSize);
            img->y = kBallNumberY - 4;
            img->isVisible = false;
            d.icons[static_cast<size_t>(v - 91)] = img;
        }
        d.group->isVisible = false;
    }
}

void GameScreen::buildButtons() {
    auto& res = platform().resources();
    // Answers are taken as the finger goes down: the reaction time is what scores.
    tickButton_ = view().add<engine::Button>(
        res, engine::ButtonOptions{.defaultFile = kTickImage,
                                   .width = Layout::kButtonWidth,
                                   .height = Layout::kButtonHeight,
                                   .onPress = [this](engine::Button&) { pressTick(); }});
    tickButton_->name = "tickButton";
    crossButton_ = view().add<engine::Button>(
        res, engine::ButtonOptions{.defaultFile = kCrossImage,
                                   .width = Layout::kButtonWidth,
                                   .height = Layout::kButtonHeight,
                                   .onPress = [this](engine::Button&) { pressCross(); }});
    crossButton_->name = "crossButton";
}

void GameScreen::buildFlash() {
    flash_ = view().add<engine::Group>();
    flash_->name = "redFlash";
    using Dir = engine::Gradient::Direction;
    // Opaque at the edge, clear inwards: top, bottom, left, right.
    const Dir dirs[] = {Dir::down, Dir::up, Dir::right, Dir::left};
    for (size_t i = 0; i < flashBars_.size(); ++i) {
        auto* bar = flash_->add<engine::Rect>(1, 1);
        // Anchored at the top left corner, so placeEverything can give each bar its corner and
        // size directly. The index order of top, bottom, left, right is shared with that method;
        // changing it in one place would turn the gradients the wrong way.
        bar->anchorX = bar->anchorY = 0;
        bar->setFillGradient(engine::Gradient{.from = kFlashRed, .to = kFlashClear, .direction = dirs[i]});
        flashBars_[i] = bar;
    }
}

// ---------------------------------------------------------------------------------------------
// Entering: the layout of this screen shape, everything reset, the deal, the entrance.

void GameScreen::placeEverything() {
    const auto& m = platform().metrics();
    // Computed afresh on each entry, so a changed screen shape, banner height or ad purchase is
    // taken up by the next round.
    layout_ = GameScreenLayout::compute({.topY = m.topY,
                                         .bottomY = m.bottomY,
                                         .leftX = m.leftX,
                                         .rightX = m.rightX,
                                         .bannerHeight = LibAds::bannerHeight,
                                         .adsRemoved = adsRemoved()});
    const auto& l = layout_;
    topBar_->x = 0;
    topBar_->y = l.topBarY();
    for (size_t i = 0; i < shieldIcons_.size(); ++i) {
        shieldIcons_[i]->x = l.shields[i].x;
        shieldIcons_[i]->y = l.shields[i].y;
    }
    pauseButton_->x = l.pause.x;
    pauseButton_->y = l.pause.y;
    clockBorder_->x = clockText_->x = l.clock.x;
    clockBorder_->y = clockText_->y = l.clock.y;
    scoreBg_->x = scoreText_->x = l.score.x;
    scoreBg_->y = scoreText_->y = l.score.y;
    leftQuillow_->x = l.leftQuillow.x;
    leftQuillow_->y = l.leftQuillow.y;
    rightQuillow_->x = l.rightQuillow.x;
    rightQuillow_->y = l.rightQuillow.y;
    board_->x = l.board.x;
    board_->y = l.board.y;
    tickButton_->x = l.tick.x;
    tickButton_->y = l.tick.y;
    crossButton_->x = l.cross.x;
    crossButton_->y = l.cross.y;
    for (auto& d : displays_) {
        d.group->x = l.centreX;
        d.group->y = l.ball.y;
    }
    emitter_->options().screen = engine::Bounds{m.leftX, m.topY, m.rightX, m.bottomY};

    const double w = m.rightX - m.leftX;
    const double depth = Layout::kFlashDepth;
    // The flash ends at the usable bottom rather than at the screen's, so the bottom bar lies
    // directly above that line and the side bars reach down to it.
    const double bottomEdge = l.usableBottom;
    flashBars_[0]->setSize(w, depth);
    flashBars_[0]->x = m.leftX;
    flashBars_[0]->y = m.topY;
    flashBars_[1]->setSize(w, depth);
    flashBars_[1]->x = m.leftX;
    flashBars_[1]->y = bottomEdge - depth;
    flashBars_[2]->setSize(depth, bottomEdge - m.topY);
    flashBars_[2]->x = m.leftX;
    flashBars_[2]->y = m.topY;
    flashBars_[3]->setSize(depth, bottomEdge - m.topY);
    flashBars_[3]->x = m.rightX - depth;
    flashBars_[3]->y = m.topY;
}

void GameScreen::resetDisplays() {
    // Clears what the previous round left on the displays. Needs round_.begin and placeEverything
    // to have run, because the refreshes at the end read the round's values and the multiplier's
    // place in the layout.
    flash_->alpha = 0;
    endMessage_->alpha = 0;
    endMessage_->xScale = endMessage_->yScale = 1;
    for (auto& d : displays_) {
        d.group->cancelTweens();
        d.group->isVisible = false;
        d.group->xScale = d.group->yScale = 1;
        d.group->rotation = 0;
        d.value = 0;
        for (auto* icon : d.icons) icon->isVisible = false;
    }
    // -1 means that no ball is in play, so the first callNextBall has none to send away.
    inPlay_ = -1;
    pendingExit_ = GameRound::BallExit::rollOff;
    pendingCell_.reset();
    emitter_->clear();
    clockText_->xScale = clockText_->yScale = 1;
    tickButton_->xScale = tickButton_->yScale = 1;
    crossButton_->xScale = crossButton_->yScale = 1;
    pauseButton_->xScale = pauseButton_->yScale = 1;
    updateMultiplier();
    updateClock();
    updateScore();
    updateShields();
}

void GameScreen::showCard() {
    const auto& card = round_.card();
    for (int r = 0; r < BingoCard::kNumRows; ++r) {
        for (int c = 0; c < BingoCard::kNumColumns; ++c) {
            Cell& cell = cells_[static_cast<size_t>(r)][static_cast<size_t>(c)];
            const int n = card.getNumber(r, c);
            // Only 1 to 90 are printed; any other value marks a blank cell, whose figure and
            // number stay hidden.
            const bool filled = n >= 1 && n <= 90;
            cell.figure->isVisible = filled;
            cell.number->isVisible = filled;
            cell.splat->isVisible = false;
            cell.number->setText(filled ? std::to_string(n) : std::string());
        }
    }
}

void GameScreen::entered() {
    const auto* p = params<GameScreenParams>();
    // Entering without parameters starts a round with the default GameScreenParams.
    params_ = p ? *p : GameScreenParams{};
    paused_ = false;
    leaving_ = false;
    // Anything still scheduled from an earlier visit is dropped before the round is set up again,
    // so an old callback cannot act on the new one.
    stopClock();
    cancelTimers();

    round_.begin(RoundSetup::from(*game().gameDetails(), params_.level, params_.startingScore, params_.extraTime,
                                  params_.extraLife, params_.superBonus));
    placeEverything();
    resetDisplays();
    // Both deals read the wall clock afresh (normally the same second).
    const auto ballSeed = static_cast<uint64_t>(platform().clock().wallSeconds());
    const auto cardSeed = static_cast<uint64_t>(platform().clock().wallSeconds());
    // Has to come before showCard, which reads the numbers from the dealt card.
    round_.deal(ballSeed, cardSeed);
    showCard();

    // The registration lives in keys_ and is released in left. The handler returns true only for
    // keys it acts on, and a key's release is ignored, so letting go does not answer a second
    // time.
    keys_ = platform().keys().onKey([this](const engine::KeyEvent& e) {
        if (e.phase != engine::KeyEvent::Phase::down) return false;
        // Keys are the buttons' stand-ins: nothing reaches the round under an overlay.
        if (scenes().current() != this || scenes().overlay() != nullptr) return false;
        if (e.keyName == "left" || e.keyName == "z") {
            pressCross();
            return true;
        }
        if (e.keyName == "right" || e.keyName == "x") {
            pressTick();
            return true;
        }
        if (e.keyName == "p") {
            pressPause();
            return true;
        }
        return false;
    });

    runEntrance();
    // The round does not run yet: overlayEnded calls startPlay when this popup closes. Until then
    // the entrance plays behind it.
    scenes().showOverlay("gameCountdownPopup");
}

// Overrides the resting places set by placeEverything with hidden ones and slides everything back
// to the layout's positions. Earlier tweens are cancelled first, since an exit slide still running
// would pull against the entrance.
void GameScreen::runEntrance() {
    const auto& l = layout_;
    const engine::TweenOptions in{.time = kEntranceMs, .easing = outExpo};
    topBar_->cancelTweens();
    board_->cancelTweens();
    tickButton_->cancelTweens();
    crossButton_->cancelTweens();
    topBar_->y = l.topBarHiddenY();
    engine::tween::to(topBar_, {.y = l.topBarY()}, in);
    board_->x = l.boardHiddenX();
    engine::tween::to(board_, {.x = l.board.x}, in);
    // Half a button height below the bottom edge puts the buttons' upper edges exactly on it, so
    // they start just out of sight.
    tickButton_->y = crossButton_->y = l.screen.bottomY + Layout::kButtonHeight / 2;
    engine::tween::to(tickButton_, {.y = l.tick.y}, in);
    engine::tween::to(crossButton_, {.y = l.cross.y}, in);
}

// Stops whatever could still call into the screen or move its parts after it has been left: the
// key handler, the clock, the delayed calls, the shake and the sparkle.
void GameScreen::left() {
    keys_.reset();
    if (keyHints_) {
        engine::tween::cancelAll(keyHints_);
        keyHints_->isVisible = false;
    }
    stopClock();
    cancelTimers();
    shake_.cancel();
    emitter_->clear();
}

void GameScreen::overlayEnded(const std::string& overlay) {
    if (overlay == "gameCountdownPopup") {
        startPlay();
        return;
    }
    if (overlay == "pausePopup") {
        // A missing flag counts as wanting to play on.
        const bool quit = takeFlag("quitGame").value_or(false);
        paused_ = false;
        if (quit) {
            // The round is abandoned: no summary, no coins, no score.
            leave("homeScreen", {});
            return;
        }
        // The round learns the time of resuming before the clock is restarted, so the first tick
        // already measures from there.
        round_.resume(platform().clock().millis());
        startClock();
        setBackFunc([this] { pause(); });
    }
}

// ---------------------------------------------------------------------------------------------
// Play.

bool GameScreen::playing() const { return !round_.roundOver() && !paused_ && !leaving_; }

// Called when the countdown closes. The first ball is called before the clock runs; as inPlay_ is
// -1, it goes into display 0 and nothing rolls away.
void GameScreen::startPlay() {
    callNextBall();
    round_.startPlay(platform().clock().millis());
    startClock();
    setBackFunc([this] { pause(); });
    showKeyHints();
}

// Cancels the old timer first, so two clocks cannot tick side by side.
void GameScreen::startClock() {
    stopClock();
    clockTimer_ = platform().timers().every(kClockTickMs, [this] { onClockTick(); });
}

// Stops the climbing score as well as the clock, so it has to be called before scoreTimer_ is set
// up and not after, as endByCard does.
void GameScreen::stopClock() {
    clockTimer_.cancel();
    scoreTimer_.cancel();
}

void GameScreen::callNextBall() {
    // The old ball is sent off with the exit that answer stored, before inPlay_ moves on to the
    // other display.
    if (inPlay_ >= 0) {
        sendAway(displays_[static_cast<size_t>(inPlay_)], pendingExit_, pendingCell_);
    }
    const int64_t now = platform().clock().millis();
    const auto call = round_.callNextBall(now);
    // With the card complete no further ball comes. The last one is already on its way out, and
    // the round goes over to its ending.
    if (call.cardComplete) {
        inPlay_ = -1;
        endByCard();
        return;
    }
    // Takes the display not in play: inPlay_ runs -1, 0, 1, 0 and so on, so the departing ball and
    // the arriving one never share a display.
    const int freeDisplay = inPlay_ == 0 ? 1 : 0;
    rollIn(displays_[static_cast<size_t>(freeDisplay)], call.value);
    inPlay_ = freeDisplay;
}

double GameScreen::rollAngle(double distance) const {
    // A ball that rolls without slipping turns once per circumference travelled.
    return 360.0 * distance / (std::numbers::pi * Layout::kBallSize);
}

void GameScreen::rollIn(BallDisplay& d, int value) {
    const auto& l = layout_;
    d.value = value;
    const bool isNumber = value >= 1 && value <= 90;
    d.number->isVisible = isNumber;
    d.number->setText(isNumber ? std::to_string(value) : std::string());
    // Only the icon at value - 91 is shown: ball 92 shows index 1, and a number ball hides them
    // all.
    for (size_t i = 0; i < d.icons.size(); ++i) d.icons[i]->isVisible = static_cast<int>(i) + 91 == value;

    // After quick answers this display may still be on its way out from two balls ago, so its
    // tweens are dropped and the position, size and rotation they changed are set again.
    d.group->cancelTweens();
    d.group->xScale = d.group->yScale = 1;
    d.group->alpha = 1;
    d.group->y = l.ball.y;
    d.group->x = l.screen.leftX - Layout::kBallSize / 2;
    // Starts turned back by the angle the journey will unwind, so the ball comes to rest upright:
    // a way of one and a half circumferences starts at -540 degrees.
    d.group->rotation = -rollAngle(l.centreX - d.group->x);
    d.group->isVisible = true;
    engine::tween::to(d.group, {.x = l.centreX, .rotation = 0},
                      {.time = kRollInMs, .easing = linear, .onComplete = [this] { round_.ballArrived(); }});
}

void GameScreen::sendAway(BallDisplay& d, GameRound::BallExit exit, std::optional<BingoCard::RowColumn> cell) {
    const auto& l = layout_;
    d.group->cancelTweens();
    // Brings the display back to its resting state once it is out of sight. It holds d by
    // reference, so callers must pass an element of displays_ and not a temporary.
    auto done = [this, &d] {
        d.group->isVisible = false;
        d.group->y = layout_.ball.y;
        d.group->xScale = d.group->yScale = 1;
        for (auto* icon : d.icons) icon->isVisible = false;
        d.value = 0;
    };
    switch (exit) {
        case GameRound::BallExit::toCell: {
            // The cell where it stands on the screen now (the board may be shaking).
            const auto o = cell ? Layout::cellOffset(cell->row, cell->column) : engine::Point{};
            // Cell offsets are relative to the board, so its position is added: a board at (160,
            // 300) with an offset of (20, -30) gives (180, 270).
            engine::tween::to(d.group,
                              {.x = board_->x + o.x, .y = board_->y + o.y, .xScale = kBallLeaveScale,
                               .yScale = kBallLeaveScale},
                              {.time = kLeaveMs, .easing = outExpo, .onComplete = done});
            break;
        }
        case GameRound::BallExit::toClock: {
            // The clock belongs to the top bar, while the ball moves in the view, so its screen
            // position is needed rather than l.clock.
            const auto c = l.clockOnScreen();
            engine::tween::to(d.group,
                              {.x = c.x, .y = c.y, .xScale = kBallLeaveScale, .yScale = kBallLeaveScale},
                              {.time = kLeaveMs, .easing = linear, .onComplete = done});
            break;
        }
        case GameRound::BallExit::stay:
            // A taken skull stays where it is until the end message sends it down.
            break;
        case GameRound::BallExit::rollOff: {
            // Half a ball beyond the right edge, so the ball is fully gone before it is hidden.
            // The turn is worked out from where it is now, which also covers an answer given while
            // it is still rolling in.
            const double target = l.screen.rightX + Layout::kBallSize / 2;
            engine::tween::to(d.group, {.x = target, .rotation = rollAngle(target - d.group->x)},
                              {.time = kLeaveMs, .easing = linear, .onComplete = done});
            break;
        }
    }
}

// Passes an answer to the round and plays out its verdict. Ticks and crosses, from buttons and
// keys alike, arrive here, so the guard on playing() covers them all.
void GameScreen::answer(GameRound::Answer a) {
    if (!playing()) return;
    const int64_t now = platform().clock().millis();
    const auto j = round_.judge(a, now);
    // The round can decline to judge an answer; then there is no sound, no press animation and no
    // new ball.
    if (!j) return;
    pressFeedback(a == GameRound::Answer::tick ? static_cast<engine::DisplayObject&>(*tickButton_)
                                               : static_cast<engine::DisplayObject&>(*crossButton_));
    switch (j->sound) {
        case GameRound::Sound::none: break;
        case GameRound::Sound::clearBall: sounds().ClearBall(); break;
        case GameRound::Sound::rightAnswer: sounds().RightAnswer(); break;
        case GameRound::Sound::wrongAnswer: sounds().WrongAnswer(); break;
        case GameRound::Sound::lostShield: sounds().LostShield(); break;
        case GameRound::Sound::collectTime: sounds().CollectTime(); break;
    }
    if (j->vibrate) platform().actions().vibrate();
    if (j->flash) wrongAnswerFlash();
    if (j->shieldLost >= 0) updateShields();
    if (j->clockPulse) pulseClock();
    updateMultiplier();
    // An answer can change the time left, so the clock is redrawn at once instead of at the next
    // tick.
    updateClock();
    if (j->mark) {
        const auto cell = *j->mark;
        // The cell is copied into the callback because the verdict is gone by then. The delay lets
        // the ball set off towards the cell before the splat appears.
        after(kMarkDelayMs, [this, cell] { markCell(cell); });
    }
    // Both must be stored before callNextBall, which reads them to send this ball away.
    pendingExit_ = j->exit;
    pendingCell_ = j->mark;
    if (j->callNext) callNextBall();
}

void GameScreen::onClockTick() {
    const auto t = round_.clockTick(platform().clock().millis());
    // Done before the check for time up, so the last tick's score still reaches the display.
    updateScore();
    if (t.timeUp) {
        updateClock();
        sounds().TimeUp();
        // Stopping here keeps a further tick from starting the ending a second time.
        stopClock();
        endByTime();
        return;
    }
    if (t.shake) shakeBoard(kTimeShakeMs);
    if (t.tickLevel) sounds().Tick(*t.tickLevel);
    updateClock();
}

// Swaps the cell's figure and number for the splat, then celebrates the row if this completes it.
// It runs delayed from answer, so sound and sparkle come with the splat and not with the press.
void GameScreen::markCell(BingoCard::RowColumn at) {
    Cell& cell = cells_[static_cast<size_t>(at.row)][static_cast<size_t>(at.column)];
    cell.figure->isVisible = false;
    cell.number->isVisible = false;
    cell.splat->isVisible = true;
    if (round_.card().isRowComplete(at.row)) {
        sounds().CompleteLine();
        sweepRow(at.row);
    }
}

void GameScreen::sweepRow(int row) {
    const auto& l = layout_;
    // There is one emitter for all rows, so a sweep still under way is cut short when another
    // begins.
    emitter_->cancelTweens();
    emitter_->x = l.screen.leftX - kSweepMargin;
    // Uses the board's place in the layout, so a shake in progress does not shift the sparkle.
    // Column 0 stands for the whole row, as only the height matters.
    emitter_->y = l.board.y + Layout::cellOffset(row, 0).y;
    engine::tween::to(emitter_, {.x = l.screen.rightX + kSweepMargin}, {.time = kSweepMs, .easing = linear});
    emitter_->start();
}

void GameScreen::wrongAnswerFlash() {
    flash_->cancelTweens();
    flash_->alpha = 1;
    // With inExpo the red stays nearly full for most of the time and drops away towards the end.
    engine::tween::to(flash_, {.alpha = 0}, {.time = kFlashMs, .easing = inExpo});
    shakeBoard(kWrongShakeMs);
}

void GameScreen::shakeBoard(double ms) {
    // A new shake starts from the board's own place, not from where the last one left it.
    shake_.cancel();
    board_->x = layout_.board.x;
    board_->y = layout_.board.y;
    // Target and start are the same, so all movement comes from shakeEasing. The handle is kept so
    // that the next shake can cancel this tween alone.
    shake_ = engine::tween::to(board_, {.x = layout_.board.x, .y = layout_.board.y},
                               {.time = ms, .easing = shakeEasing(platform().random())});
}

// Two tweens in a row, the second delayed until the first has finished: up to 1.5 at 250 ms and
// back to 1 at 500 ms. Cancelling and resetting first lets a repeated pulse start from normal
// size.
void GameScreen::pulseClock() {
    clockText_->cancelTweens();
    clockText_->xScale = clockText_->yScale = 1;
    engine::tween::to(clockText_, {.xScale = kClockPulseScale, .yScale = kClockPulseScale},
                      {.time = kClockPulseMs, .easing = linear});
    engine::tween::to(clockText_, {.xScale = 1, .yScale = 1},
                      {.time = kClockPulseMs, .delay = kClockPulseMs, .easing = linear});
}

void GameScreen::pressFeedback(engine::DisplayObject& button) {
    button.cancelTweens();
    button.xScale = button.yScale = 1;
    // Shrinks to 0.95 within 80 ms and is back to full size at 160 ms; the delay keeps the second
    // tween from overlapping the first.
    engine::tween::to(&button, {.xScale = kPressScale, .yScale = kPressScale}, {.time = kAnswerPressMs});
    engine::tween::to(&button, {.xScale = 1, .yScale = 1}, {.time = kAnswerPressMs, .delay = kAnswerPressMs});
}

void GameScreen::pressPause() {
    // The same guard as in pause(), tested here too so that a refused press makes no click and no
    // animation.
    if (!playing() || scenes().overlay() != nullptr) return;
    sounds().ButtonClick();
    pauseButton_->cancelTweens();
    pauseButton_->xScale = pauseButton_->yScale = 1;
    engine::tween::to(pauseButton_, {.xScale = kPressScale, .yScale = kPressScale},
                      {.time = kPausePressMs, .easing = outExpo});
    engine::tween::to(pauseButton_, {.xScale = 1, .yScale = 1},
                      {.time = kPausePressMs, .delay = kPausePressMs, .easing = inExpo});
    pause();
}

// Also reached directly through the back action, hence its own guard. paused_ stays set, and
// answers are refused, until overlayEnded handles the popup's closing.
void GameScreen::pause() {
    if (!playing() || scenes().overlay() != nullptr) return;
    stopClock();
    paused_ = true;
    scenes().showOverlay("pausePopup");
}

// ---------------------------------------------------------------------------------------------
// The end of a round and leaving.

void GameScreen::endByTime() {
    // The time-up sound and the last clock reading get a moment of their own before the message
    // arrives.
    after(kEndMessageDelayMs, [this] {
        sounds().GameOver();
        showEndMessage("gameOver", kGameOverWaitMs);
    });
}

void GameScreen::endByCard() {
    stopClock();
    // The clock stands still, but the score on display goes on climbing at the clock's pace
    // until it has landed on the round's score, well before the summary.
    scoreTimer_ = platform().timers().every(kClockTickMs, [this] {
        // The timer ends itself when there is no further step to make; the score is drawn after
        // that too, so the final value is shown.
        if (!round_.stepDisplayedScore()) scoreTimer_.cancel();
        updateScore();
    });
    after(kEndMessageDelayMs, [this] {
        sounds().GameComplete();
        showEndMessage("cardComplete", kCardCompleteWaitMs);
    });
}

void GameScreen::showEndMessage(const std::string& key, int64_t waitMs) {
    const auto& l = layout_;
    // From here on the back action does nothing, so the ending cannot be interrupted by the pause
    // popup.
    setBackFunc({});
    hideKeyHints();  // the buttons they name go
    UiBuilder::UpdateEmbosedText(*endMessage_, game().getString(key));
    endMessage_->cancelTweens();
    endMessage_->x = l.centreX;
    endMessage_->y = l.ball.y;
    endMessage_->alpha = 0;
    // Starts at five times its size and shrinks onto the ball's place while it fades in.
    endMessage_->xScale = endMessage_->yScale = 5;
    engine::tween::to(endMessage_, {.alpha = 1}, {.time = kEndMessageMs, .easing = outExpo});
    // The result is fixed now: nothing scores once the round is over.
    GameSummaryParams result{.finalScore = round_.score(),
                             .timeRemaining = round_.timeRemainingMs(),
                             .balls = &round_.balls(),
                             .bingoCard = &round_.card(),
                             .level = round_.level()};
    // The steps are chained: the message lands, waitMs passes, then leave opens the summary. The
    // result is copied along, but its balls and bingoCard are pointers into round_, so the summary
    // depends on this screen staying alive and its round not being begun anew while it reads them.
    engine::tween::to(endMessage_, {.xScale = 1, .yScale = 1},
                      {.time = kEndMessageMs, .easing = inExpo, .onComplete = [this, waitMs, result] {
                           after(waitMs, [this, result] { leave(GameSummaryScreen::kName, result); });
                       }});
    const engine::TweenOptions down{.time = kEndMessageMs, .easing = inExpo};
    for (auto& d : displays_) {
        // Drops a departure still running, which would compete with the fall; a skull that had
        // stayed in place goes down here too.
        d.group->cancelTweens();
        engine::tween::to(d.group, {.y = l.belowScreenY(Layout::kBallSize)}, down);
    }
    engine::tween::to(tickButton_, {.y = l.belowScreenY(Layout::kButtonHeight)}, down);
    engine::tween::to(crossButton_, {.y = l.belowScreenY(Layout::kButtonHeight)}, down);
}

// Slides everything out and changes the scene after a delay. leaving_ makes a second call harmless
// and turns playing() false, so no answer or pause gets in during the exit; entered clears it
// again.
void GameScreen::leave(const std::string& scene, std::any params) {
    if (leaving_) return;
    leaving_ = true;
    stopClock();
    setBackFunc({});
    const auto& l = layout_;
    const engine::TweenOptions out{.time = kExitMs, .easing = inExpo};
    // The shake also drives the board's x and would fight the slide out.
    shake_.cancel();
    topBar_->cancelTweens();
    board_->cancelTweens();
    engine::tween::to(topBar_, {.y = l.topBarHiddenY()}, out);
    engine::tween::to(board_, {.x = l.boardHiddenX()}, out);
    for (engine::DisplayObject* o : {static_cast<engine::DisplayObject*>(tickButton_),
                                     static_cast<engine::DisplayObject*>(crossButton_),
                                     static_cast<engine::DisplayObject*>(endMessage_)}) {
        o->cancelTweens();
        engine::tween::to(o, {.y = l.belowScreenY(Layout::kButtonHeight)}, out);
    }
    for (auto& d : displays_) {
        d.group->cancelTweens();
        engine::tween::to(d.group, {.y = l.belowScreenY(Layout::kBallSize)}, out);
    }
    // The parameters are moved into the callback, as the caller's values are gone when it runs.
    after(kSceneChangeMs, [this, scene, params = std::move(params)] { scenes().gotoScene(scene, params); });
}

// ---------------------------------------------------------------------------------------------
// The top bar's texts.

void GameScreen::updateMultiplier() {
    // The new text has to be set before its width is read. The text is positioned by its centre,
    // so with a left end at 40 a width of 30 gives x = 55 and a width of 44 gives 62.
    UiBuilder::UpdateEmbosedText(*multiplierText_, multiplierLabel(round_.multiplier()));
    // The multiplier grows to the right from a fixed left end.
    multiplierText_->x = layout_.multiplier.x + multiplierText_->width() / 2;
    multiplierText_->y = layout_.multiplier.y;
}

void GameScreen::updateClock() {
    UiBuilder::UpdateEmbosedText(*clockText_, std::to_string(round_.secondsShown()));
}

// Shows the displayed score, which climbs in steps, and not round_.score(), which the summary
// receives.
void GameScreen::updateScore() { scoreText_->setText(TextUtil::scoreToCommaString(round_.displayedScore())); }

// Icon i is visible while i is below the shield count: with one shield only icon 0 remains, with
// none both conditions fail and no icon is left.
void GameScreen::updateShields() {
    // The first shield lost takes the right-hand icon, the second the left-hand one.
    for (size_t i = 0; i < shieldIcons_.size(); ++i)
        shieldIcons_[i]->isVisible = static_cast<int>(i) < round_.shields();
}

}  // namespace game
