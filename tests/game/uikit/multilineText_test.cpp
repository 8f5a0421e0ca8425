/*
 * Checks how a string with bars between its lines becomes a block of separate text objects,
 * stacked around the block's origin. Each test makes its own rig, lets the text helper add a block
 * to the rig's group and reads the lines back by index through the returned pointer. The line tops
 * follow one rule throughout: with n lines of height h the first top is at -n*h/2 and each next
 * one is h lower.
 */
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "engine/display/resources.hpp"
#include "engine/display/text.hpp"
#include "game/scripts/textUtil.hpp"

using game::MultilineText;
using game::TextUtil;

namespace {

// The order of the members matters: the text helper is constructed from the resources, and members
// are initialised in the order of their declaration.
struct Rig {
    engine::Resources resources{QUILLOW_TEST_BINARY_DIR, 1.0};
    TextUtil textUtil{resources};
    engine::Group parent;
};

// The lines are anchored at their upper edge, so y is directly the top of each line and needs no
// correction for the text's height.
std::vector<double> tops(const MultilineText& block) {
    std::vector<double> out;
    for (size_t i = 0; i < block.lineCount(); ++i) out.push_back(block.line(i)->y);
    return out;
}

}  // namespace

TEST(MultilineText, ThreeLinesOfHeightTwentyAreCentredOnTheOrigin) {
    Rig rig;
    MultilineText* block = rig.textUtil.newCenteredMultilineText(rig.parent, "one|two|three", "Russo One", 14, 20);
    ASSERT_EQ(rig.parent.numChildren(), 1u);
    EXPECT_EQ(rig.parent.child(0), block);
    EXPECT_EQ(block->texts(), (std::vector<std::string>{"one", "two", "three"}));
    // Three lines of 20 make 60, so the first top is at -30 and the others at -10 and 10. The
    // block then reaches from -30 to 30.
    EXPECT_EQ(tops(*block), (std::vector<double>{-30, -10, 10}));
    for (size_t i = 0; i < block->lineCount(); ++i) {
        EXPECT_EQ(block->line(i)->anchorX, 0.5);
        EXPECT_EQ(block->line(i)->anchorY, 0);
        EXPECT_EQ(block->line(i)->x, 0);
        EXPECT_EQ(block->line(i)->options().fontSize, 14);
        EXPECT_EQ(block->line(i)->options().font, "Russo One");
    }
    EXPECT_EQ(block->anchorX, 0.5);
    EXPECT_EQ(block->anchorY, 0);
}

TEST(MultilineText, LineHeightDefaultsToTheSize) {
    Rig rig;
    MultilineText* block = rig.textUtil.newCenteredMultilineText(rig.parent, "a|b", "Russo One", 11);
    // With no line height given, the font size 11 takes its place: two lines make 22, and the tops
    // are -11 and 0.
    EXPECT_EQ(tops(*block), (std::vector<double>{-11, 0}));
    EXPECT_EQ(block->blockHeight(), 22);
}

// Only the horizontal anchor differs from the centred block. The vertical stacking is the same,
// two lines of 16 giving -16 and 0, so the block's middle is still at the origin.
TEST(MultilineText, LeftVariantAnchorsAtTheTopLeft) {
    Rig rig;
    MultilineText* block = rig.textUtil.newLeftMultilineText(rig.parent, "Clocks give more time.|Skulls end it", "Russo One", 12, 16);
    EXPECT_EQ(tops(*block), (std::vector<double>{-16, 0}));
    for (size_t i = 0; i < block->lineCount(); ++i) {
        EXPECT_EQ(block->line(i)->anchorX, 0);
        EXPECT_EQ(block->line(i)->anchorY, 0);
    }
    EXPECT_EQ(block->anchorX, 0);
}

TEST(MultilineText, EmptyTextHasNoLinesAndSplitsLikeStrtok) {
    Rig rig;
    EXPECT_EQ(rig.textUtil.newCenteredMultilineText(rig.parent, "", "Russo One", 14)->lineCount(), 0u);
    MultilineText* block = rig.textUtil.newCenteredMultilineText(rig.parent, "|a||b|", "Russo One", 10);
    // The bars at the two ends make no lines, but the empty piece between two bars is kept as a
    // line and takes up its height. That is why three lines of 10, and not two, are centred below.
    EXPECT_EQ(block->texts(), (std::vector<std::string>{"a", "", "b"}));
    EXPECT_EQ(tops(*block), (std::vector<double>{-15, -5, 5}));
}

TEST(MultilineText, EmbossedLinesAreThePlatformsEmbossedTexts) {
    Rig rig;
    MultilineText* plain = rig.textUtil.newCenteredMultilineText(rig.parent, "a|b", "Russo One", 14);
    // The 0 only fills the place of the line height, so that the embossed flag after it can be
    // given.
    MultilineText* embossed = rig.textUtil.newCenteredMultilineText(rig.parent, "a|b", "Russo One", 14, 0, true);
    EXPECT_EQ(dynamic_cast<engine::EmbossedText*>(plain->line(0)), nullptr);
    EXPECT_NE(dynamic_cast<engine::EmbossedText*>(embossed->line(0)), nullptr);
    EXPECT_NE(dynamic_cast<engine::EmbossedText*>(embossed->line(1)), nullptr);
}

TEST(MultilineText, SetColorColoursEveryLineWithAbsentComponentsAt255) {
    Rig rig;
    MultilineText* block = rig.textUtil.newCenteredMultilineText(rig.parent, "a|b|c", "Russo One", 14);
    block->setColor(10, 20, 30, 40);
    for (size_t i = 0; i < 3; ++i) EXPECT_EQ(block->line(i)->color(), (engine::Color{10, 20, 30, 40}));
    // Blue and alpha go to 255 and do not keep the 30 and 40 set before: each call replaces the
    // whole colour.
    block->setColor(0, 0);
    for (size_t i = 0; i < 3; ++i) EXPECT_EQ(block->line(i)->color(), (engine::Color{0, 0, 255, 255}));
    block->setColor();
    EXPECT_EQ(block->line(2)->color(), engine::colors::white);
    // Values out of range are clamped and do not wrap around: -5 becomes 0 and 300 becomes 255.
    block->setColor(-5, 300, 128);
    EXPECT_EQ(block->line(0)->color(), (engine::Color{0, 255, 128, 255}));
}
