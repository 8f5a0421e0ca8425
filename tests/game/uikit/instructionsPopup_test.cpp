// The tutorial's cards: what each holds and where on its box, and how the cards rise up the
// visible screen, on a phone whose screen is the content area and on a taller one.

#include "game/popups/instructionsPopup.hpp"

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "engine/app/platform.hpp"
#include "engine/display/image.hpp"
#include "engine/display/rect.hpp"
#include "engine/display/text.hpp"
#include "engine/system/device.hpp"
#include "game/game.hpp"
#include "game/scripts/textUtil.hpp"
#include "tests/fixtures/game_rig.hpp"

using game::InstructionsPopup;

namespace {

engine::DeviceProfile device(const std::string& name) {
    auto r = engine::loadDeviceProfile(name, QUILLOW_TEST_SOURCE_DIR "/devices");
    EXPECT_TRUE(r.profile) << r.error;
    engine::DeviceProfile p = r.profile ? *r.profile : engine::defaultDeviceProfile();
    p.interfaceLanguage = p.localeLanguage = "en";
    return p;
}

struct Tutorial {
    explicit Tutorial(const std::string& deviceName) : rig({.device = device(deviceName)}) {
        rig.start();
        EXPECT_TRUE(rig.runUntilScene("homeScreen", 5000));
        rig.platform().scenes().showOverlay(InstructionsPopup::kName);
        rig.headless().frame();
        shownAt = rig.now();
        popup = dynamic_cast<InstructionsPopup*>(rig.platform().scenes().overlay());
    }
    void at(double ms) { rig.headless().advance(shownAt + static_cast<int64_t>(ms) - rig.now()); }
    engine::Rect* tint() {
        for (size_t i = 0; i < popup->view().numChildren(); ++i)
            if (auto* r = dynamic_cast<engine::Rect*>(popup->view().child(i));
                r && r->name == "tint")
                return r;
        return nullptr;
    }

    fixtures::GameRig rig;
    InstructionsPopup* popup = nullptr;
    int64_t shownAt = 0;
};

// A child's box on its card, in the card's own units (the card's top-left corner is 0, 0).
engine::Bounds onCard(const engine::DisplayObject& child, const engine::Group& card) {
    const engine::Bounds b = child.contentBounds();
    const engine::Bounds c = card.child(0)->contentBounds();  // the box
    return {b.xMin - c.xMin, b.yMin - c.yMin, b.xMax - c.xMin, b.yMax - c.yMin};
}

struct Card {
    int number;
    const char* image;
    double width, height;
    const char* text;
};
const Card kCards[] = {
    {2, "assets/images/tutorialClockSkull.png", 140, 58,
     "Clocks give more time. Skulls mean game over"},
    {3, "assets/images/tutorialHeart.png", 140, 29, "Buy unlimited plays or wait for countdown"},
    {4, "assets/images/addFriendButton.png", 48, 48,
     "Challenge friends by adding them to your scoreboard"},
    {5, "assets/images/tutorialCoinsNoIap.png", 147, 60,
     "Earn coins while playing to spend on powerups"},
    {6, "assets/images/helperExtraTime.png", 80, 80, "Start with extra time on the clock"},
    {7, "assets/images/helperShield.png", 80, 80, "Protect your multiplier from two wrong answers"},
    {8, "assets/images/helperSlowClock.png", 80, 80, "Higher score for correct answers"},
};

}  // namespace

TEST(Tutorial, EachCardHoldsItsPictureAndTextInTheirPlacesOnTheBox) {
    Tutorial t("phone-320x480");
    ASSERT_NE(t.popup, nullptr);
    for (int n = 1; n <= InstructionsPopup::kPanels; ++n) {
        SCOPED_TRACE(n);
        const engine::Group& card = *t.popup->panel(n);
        auto* box = dynamic_cast<const engine::Image*>(card.child(0));
        ASSERT_NE(box, nullptr);
        EXPECT_EQ(box->file().filename(), "tutBox.png");
        const engine::Bounds b = box->contentBounds();
        EXPECT_DOUBLE_EQ(b.width(), 320);
        EXPECT_DOUBLE_EQ(b.height(), 120);
        // The box's top-left corner is the card's origin.
        EXPECT_DOUBLE_EQ(b.xMin, card.x);
        EXPECT_DOUBLE_EQ(b.yMin, card.y);
    }

    // Card 1: two centred blocks of lines on the box's middle line, 3 units either side of
    // its horizontal middle.
    const engine::Group& first = *t.popup->panel(1);
    ASSERT_EQ(first.numChildren(), 3u);
    auto* upper = dynamic_cast<const game::MultilineText*>(first.child(1));
    auto* lower = dynamic_cast<const game::MultilineText*>(first.child(2));
    ASSERT_NE(upper, nullptr);
    ASSERT_NE(lower, nullptr);
    EXPECT_EQ(upper->texts(),
              (std::vector<std::string>{"Correct answers gain", "multiplier and score."}));
    EXPECT_EQ(lower->texts(),
              (std::vector<std::string>{"Wrong answers loses", "multiplier and time."}));
    for (const auto* block : {upper, lower}) {
        for (size_t i = 0; i < block->lineCount(); ++i) {
            EXPECT_EQ(block->line(i)->options().fontSize, 16);
            const engine::Bounds line = onCard(*block->line(i), first);
            EXPECT_NEAR((line.xMin + line.xMax) / 2, 160, 0.01);
        }
    }
    const double upperBottom = onCard(*upper->line(0), first).yMin + upper->blockHeight();
    const double lowerTop = onCard(*lower->line(0), first).yMin;
    EXPECT_NEAR(upperBottom, 60 - 3, 0.01);
    EXPECT_NEAR(lowerTop, 60 + 3, 0.01);

    // Cards 2 to 8: the picture centred 81 units in and on the middle; the text from 169
    // units in, wrapped to 140 (ending at least 11 short of the right edge), on the middle.
    for (const Card& c : kCards) {
        SCOPED_TRACE(c.number);
        const engine::Group& card = *t.popup->panel(c.number);
        ASSERT_EQ(card.numChildren(), 3u);
        auto* image = dynamic_cast<const engine::Image*>(card.child(1));
        auto* text = dynamic_cast<const engine::Text*>(card.child(2));
        ASSERT_NE(image, nullptr);
        ASSERT_NE(text, nullptr);
        EXPECT_EQ(image->file().filename(), std::filesystem::path(c.image).filename());
        const engine::Bounds pic = onCard(*image, card);
        EXPECT_NEAR(pic.width(), c.width, 0.01);
        EXPECT_NEAR(pic.height(), c.height, 0.01);
        EXPECT_NEAR((pic.xMin + pic.xMax) / 2, 81, 0.01);
        EXPECT_NEAR((pic.yMin + pic.yMax) / 2, 60, 0.01);
        EXPECT_EQ(text->shownText(), c.text);
        EXPECT_EQ(text->options().fontSize, 16);
        EXPECT_EQ(text->options().width, 140);
        const engine::Bounds words = onCard(*text, card);
        EXPECT_NEAR(words.xMin, 169, 0.01);
        EXPECT_LE(words.xMax, 320 - 11 + 0.01);
        EXPECT_NEAR((words.yMin + words.yMax) / 2, 60, 0.01);
        EXPECT_GT(words.yMin, 0);
        EXPECT_LT(words.yMax, 120);
    }
}

// Every card enters with its top at the screen's bottom edge and rises at one speed until its
// bottom leaves the top edge, ten seconds later; they start 2100 ms apart, so they go up as a
// column that never overlaps. The tint comes up to 0.7 and goes once the last card is out.
TEST(Tutorial, CardsRiseUpTheVisibleScreenAsAColumnUnderTheTint) {
    for (const char* name : {"phone-320x480", "phone-640x1136"}) {
        SCOPED_TRACE(name);
        Tutorial t(name);
        ASSERT_NE(t.popup, nullptr);
        const engine::Metrics& m = t.rig.game().metrics();
        const double from = m.bottomY, to = m.topY - 120;
        // How far a card rises in one frame: the runner may start a card a frame early or
        // late against the clock of this test.
        const double oneFrame = (from - to) / 10000 * (1000.0 / 60);
        engine::Rect* tint = t.tint();
        ASSERT_NE(tint, nullptr);
        EXPECT_DOUBLE_EQ(tint->contentBounds().height(), m.totalHeight);
        EXPECT_LT(tint->alpha, 0.1);
        t.at(250);
        EXPECT_GT(tint->alpha, 0.7 * 0.9);  // out-expo
        t.at(520);
        EXPECT_DOUBLE_EQ(tint->alpha, 0.7);

        // Sample every card through its climb, every 500 ms from its start.
        for (double ms = 0; ms <= 7 * 2100 + 10000; ms += 500) {
            t.at(ms);
            double lastTop = -1e9;
            for (int n = 1; n <= InstructionsPopup::kPanels; ++n) {
                SCOPED_TRACE(testing::Message() << "card " << n << " at " << ms << " ms");
                const engine::Group& card = *t.popup->panel(n);
                const double start = (n - 1) * 2100.0;
                const double age = static_cast<double>(t.rig.now() - t.shownAt) - start;
                if (age < 0) {
                    EXPECT_FALSE(card.isVisible);
                    continue;
                }
                if (age > 10000) continue;
                EXPECT_TRUE(card.isVisible);
                EXPECT_DOUBLE_EQ(card.x, 0);
                EXPECT_NEAR(card.y, from + (to - from) * age / 10000, oneFrame);
                // The column: each card below the one before it.
                if (lastTop > -1e9) EXPECT_GE(card.y, lastTop + 120);
                lastTop = card.y;
            }
        }
        // The last card is out at 7 x 2100 + 10000 ms; then the tint fades (in-expo) and the
        // overlay goes 510 ms later.
        t.at(7 * 2100 + 10000 + 20);
        EXPECT_DOUBLE_EQ(t.popup->panel(8)->y, to);
        t.at(7 * 2100 + 10000 + 250);
        EXPECT_GT(tint->alpha, 0.7 * 0.9);
        EXPECT_EQ(t.rig.platform().scenes().overlayName(), InstructionsPopup::kName);
        t.at(7 * 2100 + 10000 + 490);
        EXPECT_LT(tint->alpha, 0.05);
        t.at(7 * 2100 + 10000 + 540);
        EXPECT_EQ(t.rig.platform().scenes().overlayName(), "");
    }
}
