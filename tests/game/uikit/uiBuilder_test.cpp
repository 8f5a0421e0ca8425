/*
 * Builds widgets through UiBuilder and reads back the display objects: sizes, colours, fonts,
 * offsets and child order. Expected label widths are measured from the same resources the builder
 * is given, so the size tests state a rule (the largest even size that fits) and not fixed widths.
 * One test sends touches through a stage, and others switch the buy widgets between sold and
 * unsold. The last test checks the arithmetic that lifts a panel without pushing its top off the
 * screen.
 */
#include "game/screens/uiBuilder.hpp"

#include <gtest/gtest.h>

#include <fstream>
#include <string>

#include "engine/app/metrics.hpp"
#include "engine/display/resources.hpp"
#include "engine/display/stage.hpp"
#include "engine/system/json.hpp"
#include "game/config/edition.hpp"
#include "game/scripts/textUtil.hpp"

using game::UiBuilder;

namespace {

// Members are constructed in the order they are declared, so the edition, resources and text
// helper exist before the builder that is constructed from them. Keep `ui` last.
struct Kit {
    // The string lookup returns the key in angle brackets, so a text such as "<EXTRATIME>" shows
    // that the builder passed its key through the lookup instead of printing it raw.
    Kit()
        : resources(QUILLOW_TEST_BINARY_DIR, 2.0),
          textUtil(resources),
          ui(resources, textUtil, edition, [](const std::string& key) { return "<" + key + ">"; }) {}
    double measure(const std::string& label, double size) {
        return engine::Text::measure(resources, label, edition.wendyOne, size);
    }
    game::Edition edition;
    engine::Resources resources;
    game::TextUtil textUtil;
    UiBuilder ui;
};

}  // namespace

TEST(UiBuilder, ButtonIsTheBlankButtonWithAWhiteWendyOneLabel) {
    Kit kit;
    bool pressed = false;
    auto button = kit.ui.BuildButton("PLAY", [&](engine::Button&) { pressed = true; });
    EXPECT_EQ(button->image()->width(), 140);
    EXPECT_EQ(button->image()->height(), 48);
    // Position 0 with `rfind` makes this a prefix test; whatever follows "blankButton" in the file
    // name is left open.
    EXPECT_EQ(button->image()->file().filename().string().rfind("blankButton", 0), 0u);
    EXPECT_EQ(button->label(), "PLAY");
    EXPECT_EQ(button->labelText()->options().font, "Wendy One");
    EXPECT_EQ(button->labelText()->color(), engine::colors::white);
    EXPECT_EQ(button->labelText()->options().fontSize, 30);

    // The press handler runs when a press is released on the button.
    engine::Stage stage;
    // The stage takes the button over here and `button` must not be used afterwards, hence the raw
    // pointer.
    engine::Button* b = stage.root().insert(std::move(button));
    b->x = 160;
    b->y = 240;
    stage.touch(engine::TouchPhase::began, 160, 240);
    EXPECT_FALSE(pressed);
    // The release is one unit away from the press on both axes, and a small drift like this still
    // counts as a press.
    stage.touch(engine::TouchPhase::ended, 161, 241);
    EXPECT_TRUE(pressed);
}

TEST(UiBuilder, ButtonLabelShrinksInStepsOfTwoUntilItFits) {
    Kit kit;
    // If every width came out as 0, the loop below would never end, so the test stops here first.
    ASSERT_GT(kit.measure("W", 30), 0) << "the Wendy One font is not installed";

    // Grow a label until it no longer fits at 30; the first such label fits at 28 or less.
    std::string label = "W";
    while (kit.measure(label, 30) <= UiBuilder::kLabelMaxWidth) label += "W";
    const int size = kit.ui.buttonLabelSize(label);
    EXPECT_LT(size, 30);
    EXPECT_EQ(size % 2, 0);
    // These two checks together pin the result: it fits at `size`, but not one step higher. For a
    // result of 28 the step above is 30, which the loop has already found too wide.
    EXPECT_LE(kit.measure(label, size), UiBuilder::kLabelMaxWidth);
    EXPECT_GT(kit.measure(label, size + 2), UiBuilder::kLabelMaxWidth);  // the largest that fits
    // One more W can add enough width to make 28 too wide as well, so 28 is expected only when it
    // measures as fitting.
    if (kit.measure(label, 28) <= UiBuilder::kLabelMaxWidth) {
        EXPECT_EQ(size, 28);
    }

    // One character shorter still fits at 30.
    EXPECT_EQ(kit.ui.buttonLabelSize(label.substr(1)), 30);
    EXPECT_EQ(kit.ui.BuildButton(label, {})->labelText()->options().fontSize, size);
}

TEST(UiBuilder, ALabelThatNeverFitsStopsAtTheSmallestSize) {
    Kit kit;
    const std::string endless(200, 'W');
    // At the smallest size the search ends even though the text is still too wide, so callers
    // can't take the result as proof of a fit.
    EXPECT_EQ(kit.ui.buttonLabelSize(endless), UiBuilder::kSmallestLabelSize);
    EXPECT_EQ(kit.ui.buttonLabelSize(""), 30);
}

// Wendy One is a wide face: the English labels fit at 20 or more, while the longer
// translations of NEXTLEVEL come down to the smallest size. None may spill off the button.
TEST(UiBuilder, EveryButtonLabelOfTheStringTablesStaysOnTheButton) {
    Kit kit;
    for (const char* language : {"en", "de", "es", "fr", "it"}) {
        std::ifstream in(std::string(QUILLOW_TEST_SOURCE_DIR) + "/assets/strings/" + language + ".json");
        const std::string bytes((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
        const auto table = engine::parseJson(bytes);
        // A file that can't be opened leaves `bytes` empty, so the parse result is checked before
        // the table is dereferenced.
        ASSERT_TRUE(table) << language;
        for (const char* key : {"PLAY", "BACK", "CONTINUE", "NEXTLEVEL"}) {
            const std::string label = (*table)[key].get<std::string>();
            const int size = kit.ui.buttonLabelSize(label);
            // The limit here is the whole button width, not `kLabelMaxWidth`, because a label at
            // the smallest size may exceed the latter.
            EXPECT_LE(kit.measure(label, size), UiBuilder::kButtonWidth) << language << " " << label;
            if (std::string(language) == "en") {
                EXPECT_GE(size, 20) << label;
            }
        }
    }
}

TEST(UiBuilder, EmbossedAndDropShadowTexts) {
    Kit kit;
    auto embossed = kit.ui.BuildEmbosedText("Score", "Russo One", 14);
    // Stops the test before the child lookups below if either copy is missing.
    ASSERT_EQ(embossed->numChildren(), 2u);
    EXPECT_EQ(embossed->child(0), embossed->textShadow);  // the shadow is drawn first
    EXPECT_EQ(embossed->child(1), embossed->textChild);
    EXPECT_EQ(embossed->textChild->color(), engine::colors::black);
    EXPECT_EQ(embossed->textShadow->color(), (engine::Color{255, 255, 255, 140}));
    EXPECT_EQ(embossed->textChild->x, 0);
    EXPECT_EQ(embossed->textChild->y, 0);
    EXPECT_EQ(embossed->textShadow->x, 1);
    EXPECT_EQ(embossed->textShadow->y, 1);
    EXPECT_EQ(embossed->textShadow->options().fontSize, 14);
    EXPECT_EQ(embossed->textShadow->options().font, "Russo One");

    auto before = kit.ui.BuildDropShadowText("Title", "Londrina Solid", 24);
    EXPECT_EQ(before->textChild->color(), (engine::Color{255, 255, 0, 255}));
    // The colour is kept in the builder and applies to texts built from now on, which is why
    // `before` is built first and checked again at the end.
    kit.ui.SetShadowedTextColour({255, 210, 63, 255});
    auto title = kit.ui.BuildDropShadowText("Title", "Londrina Solid", 24);
    EXPECT_EQ(title->textChild->color(), (engine::Color{255, 210, 63, 255}));
    EXPECT_EQ(title->textShadow->color(), engine::colors::black);
    EXPECT_EQ(title->textShadow->x, -2);
    EXPECT_EQ(title->textShadow->y, 2);
    // Texts built earlier keep their colour.
    EXPECT_EQ(before->textChild->color(), (engine::Color{255, 255, 0, 255}));
}

TEST(UiBuilder, UpdateEmbosedTextSetsBothCopiesAndIgnoresAnAbsentText) {
    Kit kit;
    auto title = kit.ui.BuildDropShadowText("100", "Londrina Solid", 26);
    UiBuilder::UpdateEmbosedText(*title, std::string("250"));
    EXPECT_EQ(title->textChild->text(), "250");
    EXPECT_EQ(title->textShadow->text(), "250");
    // No value means "leave as is", not "clear": both copies keep 250.
    UiBuilder::UpdateEmbosedText(*title, std::nullopt);
    EXPECT_EQ(title->text(), "250");
    EXPECT_EQ(title->textShadow->text(), "250");
    // A number is written as plain digits, without a thousands separator.
    UiBuilder::UpdateEmbosedText(*title, int64_t{1234});
    EXPECT_EQ(title->textChild->text(), "1234");
    EXPECT_EQ(title->textShadow->text(), "1234");
}

TEST(UiBuilder, PowerUpBuyButtonShowsCoinAndCostUntilSold) {
    Kit kit;
    int presses = 0;
    auto buy = kit.ui.BuildPowerUpBuyButton(30, [&](engine::Button&) { ++presses; });
    EXPECT_EQ(buy->button->image()->width(), 80);
    EXPECT_EQ(buy->button->image()->height(), 37);
    EXPECT_EQ(buy->button->label(), " ");
    EXPECT_EQ(buy->button->labelText()->color(), (engine::Color{102, 255, 0, 255}));
    EXPECT_EQ(buy->button->labelText()->options().font, "Russo One");
    EXPECT_EQ(buy->button->labelText()->options().fontSize, 20);
    EXPECT_EQ(buy->coin->width(), 30);
    EXPECT_LT(buy->coin->x, 0);
    EXPECT_EQ(buy->costText->text(), "30");
    EXPECT_GT(buy->costText->x, 0);
    EXPECT_EQ(buy->costText->color(), engine::colors::white);
    // The coin and cost are drawn over the button.
    EXPECT_LT(buy->indexOf(buy->button), buy->indexOf(buy->coin));
    EXPECT_LT(buy->indexOf(buy->button), buy->indexOf(buy->costText));

    // Selling hides the coin and cost and swaps the blank label for SOLD; passing false undoes all
    // three.
    buy->markBought(true);
    EXPECT_EQ(buy->button->label(), "SOLD");
    EXPECT_FALSE(buy->coin->isVisible);
    EXPECT_FALSE(buy->costText->isVisible);
    buy->markBought(false);
    EXPECT_EQ(buy->button->label(), " ");
    EXPECT_TRUE(buy->coin->isVisible);
    EXPECT_TRUE(buy->costText->isVisible);
}

TEST(UiBuilder, PowerUpSelectorStacksIconNameAndButtonWithoutGaps) {
    Kit kit;
    int presses = 0;
    auto selector = kit.ui.BuildPowerUpSelector({.icon = "assets/images/helperExtraTime.png",
                                                 .text = "EXTRATIME",
                                                 .cost = 50,
                                                 .eventHandler = [&](engine::Button&) { ++presses; }});
    EXPECT_EQ(selector->icon->width(), 80);
    EXPECT_EQ(selector->icon->height(), 80);
    ASSERT_EQ(selector->text->lineCount(), 1u);  // "<EXTRATIME>" from the test's strings
    EXPECT_EQ(selector->text->texts().front(), "<EXTRATIME>");
    EXPECT_EQ(selector->text->line(0)->options().fontSize, 11);
    EXPECT_EQ(selector->text->line(0)->color(), engine::colors::white);
    EXPECT_EQ(selector->buyButton->costText->text(), "50");

    // An item's y is its centre, so each edge is half a height away: 40 for the icon, 18.5 for the
    // button.
    const double iconBottom = selector->icon->y + 40;
    const double textTop = selector->text->y - selector->text->blockHeight() / 2;
    const double textBottom = selector->text->y + selector->text->blockHeight() / 2;
    const double buttonTop = selector->buyButton->y - 37.0 / 2;
    EXPECT_DOUBLE_EQ(iconBottom, textTop);
    EXPECT_DOUBLE_EQ(textBottom, buttonTop);
    // Centred on the origin, all on one vertical line.
    EXPECT_DOUBLE_EQ((selector->icon->y - 40) + (selector->buyButton->y + 37.0 / 2), 0);
    EXPECT_EQ(selector->icon->x, 0);
    EXPECT_EQ(selector->text->x, 0);
    EXPECT_EQ(selector->buyButton->x, 0);

    selector->markBought(true);
    EXPECT_EQ(selector->buyButton->button->label(), "SOLD");
    selector->markBought(false);
    EXPECT_EQ(selector->buyButton->button->label(), " ");
    EXPECT_TRUE(selector->buyButton->coin->isVisible);
}

TEST(UiBuilder, PowerUpSelectorNameKeepsItsLineBreaks) {
    // Kit's lookup can't return a line break, so this test wires its own builder with a lookup
    // that yields "EXTRA|TIME"; the bar splits the name into two lines.
    game::Edition edition;
    engine::Resources resources(QUILLOW_TEST_BINARY_DIR, 1.0);
    game::TextUtil textUtil(resources);
    UiBuilder ui(resources, textUtil, edition, [](const std::string&) { return std::string("EXTRA|TIME"); });
    auto selector = ui.BuildPowerUpSelector({.icon = "x.png", .text = "EXTRATIME", .cost = 5, .eventHandler = {}});
    EXPECT_EQ(selector->text->texts(), (std::vector<std::string>{"EXTRA", "TIME"}));
    // Half the icon, the two-line name at 22, and half the button make 80.5 between the centres.
    // With a total height of 80 + 22 + 37 = 139 centred on the origin, the icon sits at -29.5 and
    // the button at 51.
    EXPECT_DOUBLE_EQ(selector->buyButton->y - selector->icon->y, 40 + 22 + 18.5);
}

TEST(PlacePanel, ALiftedPanelKeepsItsTopOnTheScreenAndItsFootLifted) {
    // `top` and `bottom` are the box's edges in panel coordinates; the shown edges are in content
    // units, where a negative y lies above the content area.
    struct Case {
        const char* what;
        int width, height;  // the screen, in device pixels
        double lift, top, bottom;
        double shownTop, shownBottom;  // where the box's edges come to stand
    } cases[] = {
        {"a small box on the content's own shape", 320, 480, 25, 123.5, 356.5, 98.5, 331.5},
        {"the large box on a tall phone", 640, 1136, 25, 0, 480, -25, 455},
        {"the large box on the content's own shape", 320, 480, 25, 0, 480, 0, 455},
        {"the large box lifted by 10 at twice the size", 640, 960, 10, 0, 480, 0, 470},
        {"the large box on a tablet", 768, 1024, 25, 0, 480, 0, 455},
        {"the large box a little short of room", 480, 760, 25, 0, 480, -13.33, 455},
        {"no lift", 320, 480, 0, 0, 480, 0, 480},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        const engine::Metrics m = engine::Metrics::letterbox(c.width, c.height);
        // A panel point v lands at p.y + p.scale * v. With room above, the box only moves: 123.5
        // becomes 98.5 for a lift of 25. Without room it shrinks: a 0 to 480 box must end at 455
        // with its top held at 0, so the scale is 455 / 480, about 0.948, and x becomes about 8.33
        // to keep it centred.
        const game::PanelPlacement p = game::UiBuilder::placePanel(m, c.lift, c.top, c.bottom);
        EXPECT_NEAR(p.y + p.scale * c.top, c.shownTop, 0.01);
        EXPECT_NEAR(p.y + p.scale * c.bottom, c.shownBottom, 0.01);
        // The limit is the screen's top edge, not the content's. At 480 by 760 the content scale
        // is 1.5, the screen is 506.67 units tall, and the edge lies at -13.33.
        EXPECT_GE(p.y + p.scale * c.top, m.topY - 1e-9);
        // The panel stays centred across the content area.
        EXPECT_NEAR(p.x + p.scale * 160, 160, 1e-9);
    }
}
