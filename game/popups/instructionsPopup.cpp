/*
 * Builds all the cards once, hidden, and on each visit sends them up the screen in overlapping
 * tweens. entered() resets the cards and the tint, starts card 1 and sets a repeating timer whose
 * tick() picks the next card, passing over those that do not apply. The timer decides when cards
 * start, but the last card's tween decides the end: its completion calls finish(), which stops the
 * timer, fades the tint and hides the overlay.
 */
#include "game/popups/instructionsPopup.hpp"

#include "engine/app/platform.hpp"
#include "engine/core/tween.hpp"
#include "engine/display/image.hpp"
#include "engine/display/rect.hpp"
#include "engine/display/text.hpp"
#include "game/config/edition.hpp"
#include "game/game.hpp"
#include "game/gameScripts/playerDetails.hpp"
#include "game/scripts/textUtil.hpp"

namespace game {

namespace {

// A card's picture, its drawn size and the string key of its text. Entry 0 belongs to card 2, and
// kPlaysPanel and kFriendsPanel name cards by number, so reordering the entries means changing
// those too.
struct PanelContent {
    const char* image;  // none for the first card
    double width, height;
    const char* text;
};

// Cards 2 to 8 (the first has two texts and no picture).
constexpr PanelContent kContent[] = {
    {"assets/images/tutorialClockSkull.png", 140, 58, "TUTORIAL_TIME_PICKUP"},
    {"assets/images/tutorialHeart.png", 140, 29, "TUTORIAL_GAIN_PLAYS"},
    {"assets/images/addFriendButton.png", 48, 48, "TUTORIAL_FRIENDS"},
    {"assets/images/tutorialCoinsNoIap.png", 147, 60, "TUTORIAL_GAIN_COINS_NOIAP"},
    {"assets/images/helperExtraTime.png", 80, 80, "TUTORIAL_TIME_POWERUP"},
    {"assets/images/helperShield.png", 80, 80, "TUTORIAL_SHIELD_POWERUP"},
    {"assets/images/helperSlowClock.png", 80, 80, "TUTORIAL_SCORE_POWERUP"},
};

constexpr double kTextSize = 16;
constexpr double kSmallestTextSize = 11;
// The tallest text a card takes: centred on 60, it spans 17 to 103 of the card's 120.
constexpr double kTextRoom = 86;
constexpr double kImageCentreX = 81;
constexpr double kTextLeft = 169, kTextWidth = 140;
constexpr double kMiddle = 60;
// The first card's two texts: one ends 3 above the middle, the other starts 3 below it.
constexpr double kFirstCardGap = 3;

}  // namespace

InstructionsPopup::InstructionsPopup(Game& game) : Screen(game) {}

InstructionsPopup::~InstructionsPopup() { timer_.cancel(); }

void InstructionsPopup::created() {
    view().name = kName;
    const engine::Metrics& m = game().metrics();
    tint_ = view().add<engine::Rect>(m.totalWidth, m.totalHeight);
    tint_->name = "tint";
    tint_->setFillColor(engine::colors::black);
    tint_->anchorX = tint_->anchorY = 0;
    tint_->x = m.leftX;
    tint_->y = m.topY;
    // Nothing beneath is touched while the tutorial runs.
    tint_->isHitTestable = true;
    tint_->onTouch([](const engine::TouchEvent&) { return true; });
    for (int n = 1; n <= kPanels; ++n) buildPanel(n);
}

void InstructionsPopup::buildPanel(int n) {
    engine::Resources& res = game().platform().resources();
    const Edition& edition = game().edition();
    auto* group = view().add<engine::Group>();
    group->name = "tutorialPanel" + std::to_string(n);
    group->isVisible = false;
    auto* box = group->add<engine::Image>(res, "assets/images/tutBox.png", kPanelWidth, kPanelHeight);
    box->anchorX = box->anchorY = 0;
    panels_[static_cast<size_t>(n - 1)] = group;

    if (n == 1) {
        TextUtil& text = game().textUtil();
        MultilineText* upper =
            text.newCenteredMultilineText(*group, game().getString("TUTORIAL_MATCH_BOARD"), edition.russoOne, kTextSize);
        upper->x = kPanelWidth / 2;
        // The block is placed by its centre, so half its height comes off: one 40 high gets y 37
        // and ends at 57.
        upper->y = kMiddle - kFirstCardGap - upper->blockHeight() / 2;
        MultilineText* lower =
            text.newCenteredMultilineText(*group, game().getString("TUTORIAL_WRONG_ANSWER"), edition.russoOne, kTextSize);
        lower->x = kPanelWidth / 2;
        lower->y = kMiddle + kFirstCardGap + lower->blockHeight() / 2;
        lower->setColor(255, 214, 160, 255);
        return;
    }
    const PanelContent& c = kContent[n - 2];
    auto* image = group->add<engine::Image>(res, c.image, c.width, c.height);
    image->anchorX = 0.5;
    image->anchorY = 0;
    image->x = kImageCentreX;
    // The picture hangs from its top edge: one 58 high starts at 31, leaving 31 below it as well.
    image->y = (kPanelHeight - c.height) / 2;
    auto* text = group->add<engine::Text>(res, engine::TextOptions{.text = game().getString(c.text),
                                                                   .font = edition.russoOne,
                                                                   .fontSize = kTextSize,
                                                                   .width = kTextWidth});
    text->anchorX = 0;
    text->anchorY = 0.5;
    text->x = kTextLeft;
    text->y = kMiddle;
    // A long translation is set smaller so that it stays on the card.
    for (double size = kTextSize - 1; text->height() > kTextRoom && size >= kSmallestTextSize; size -= 1) {
        // Tries 15, 14 and so on down to 11 and stops at the first size that fits. At 11 the text
        // stays, whatever its height.
        text->setFontSize(size);
    }
}

void InstructionsPopup::entered() {
    timer_.cancel();
    started_.clear();
    for (engine::Group* p : panels_) {
        // left() stops only the timer, so a card from an earlier visit may still have a tween that
        // would move it during this one.
        engine::tween::cancelAll(p);
        p->isVisible = false;
    }
    engine::tween::cancelAll(tint_);
    tint_->alpha = 0;
    engine::tween::to(tint_, {.alpha = kTintOpacity}, {.time = kTintInMs, .easing = engine::ease::outExpo});
    panel_ = 1;
    startPanel(1);
    timer_ = game().platform().timers().every(kPanelIntervalMs, [this] { tick(); });
    // The tutorial cannot be cut short.
    setBackFunc({});
}

void InstructionsPopup::left() { timer_.cancel(); }

void InstructionsPopup::tick() {
    // The timer keeps firing after the last card has started, until finish() cancels it; those
    // ticks end here.
    if (panel_ >= kPanels) return;
    ++panel_;
    const PlayerDetails* profile = game().playerDetails();
    // The plays test must come before the friends test, so that one tick can pass over both: from
    // card 2 the number goes to 3, then 4, then 5. A skipped card leaves no gap in time, as the
    // next one starts on the same tick.
    if (panel_ == kPlaysPanel && profile && profile->infinitePlays) ++panel_;
    if (panel_ == kFriendsPanel && game().edition().removeFacebook) ++panel_;
    startPanel(panel_);
}

void InstructionsPopup::startPanel(int n) {
    engine::Group* p = panel(n);
    if (!p) return;
    started_.push_back(n);
    const engine::Metrics& m = game().metrics();
    engine::tween::cancelAll(p);
    p->isVisible = true;
    p->x = 0;
    p->y = m.bottomY;
    // Every card covers the same distance at the same constant speed, so they never catch each
    // other up. With 480 between topY and bottomY a card moves 600 in 10 s, or 126 in the 2100 ms
    // between starts, which leaves 6 between cards 120 high.
    engine::tween::to(p, {.y = m.topY - kPanelHeight},
                      {.time = kPanelMoveMs,
                       .easing = engine::ease::linear,
                       .onComplete = n == kPanels ? std::function<void()>([this] { finish(); }) : nullptr});
}

void InstructionsPopup::finish() {
    timer_.cancel();
    engine::tween::to(tint_, {.alpha = 0}, {.time = kTintOutMs, .easing = engine::ease::inExpo});
    // The wait is 10 ms longer than the fade, so the tint is gone before the overlay hides. The
    // check keeps a late call from hiding another overlay that has taken its place.
    after(kHideAfterMs, [this] {
        if (scenes().overlay() == this) scenes().hideOverlay();
    });
}

}  // namespace game
