/*
 * Builds the shared controls as display groups and returns each in a unique_ptr, so the caller
 * decides where it lives. The raw pointers inside a group point at children handed to that same
 * group, and they are useful only while it exists. Larger controls are made from smaller ones: the
 * selector contains a buy button, and both kinds of shadowed text come from one helper. Fonts come
 * from the edition and names from the string lookup, both read at build time. placePanel stands
 * apart: it is pure arithmetic on screen measurements and touches no builder state.
 */
#include "game/screens/uiBuilder.hpp"

#include <algorithm>
#include <utility>

#include "engine/app/metrics.hpp"

#include "engine/display/resources.hpp"
#include "game/config/edition.hpp"
#include "game/scripts/textUtil.hpp"

namespace game {

namespace {

constexpr const char* kBlankButton = "assets/images/blankButton.png";
constexpr const char* kPayBox = "assets/images/payBox.png";
constexpr const char* kCoin = "assets/images/coin.png";
// The height also enters the selector's stacking sum, so changing it moves the icon and name as
// well.
constexpr double kPayBoxWidth = 80, kPayBoxHeight = 37;
constexpr double kCoinSize = 30;
constexpr double kIconSize = 80;
constexpr double kPowerUpFontSize = 20;
constexpr double kPowerUpNameSize = 11;
// Seen on "SOLD", since the label of an unbought button is a single space.
constexpr engine::Color kPayLabelColour{102, 255, 0, 255};
// The coin sits left of the box's centre and the cost right of it, so that "30" and a coin
// read as one price.
constexpr double kCoinX = -20;
constexpr double kCostX = 14;

}  // namespace

// The coin and cost are hidden rather than removed, so a later call with false brings back the
// same price. The press handler is not touched here.
void PowerUpBuyButton::markBought(bool bought) {
    coin->isVisible = !bought;
    costText->isVisible = !bought;
    button->setLabel(bought ? "SOLD" : " ");
}

UiBuilder::UiBuilder(engine::Resources& resources, TextUtil& textUtil, const Edition& edition,
                     std::function<std::string(const std::string&)> getString)
    : resources_(resources), textUtil_(textUtil), edition_(edition), getString_(std::move(getString)) {}

int UiBuilder::buttonLabelSize(const std::string& label) const {
    // Tries 30 down to 14 in steps of 2 and stops at the first fit. If widths grow in proportion
    // to size, a label 130 wide at 30 is about 121 at 28, 112.7 at 26 and 104 at 24, so 24 is
    // returned.
    for (int size = kLargestLabelSize; size > kSmallestLabelSize; size -= 2) {
        if (engine::Text::measure(resources_, label, edition_.wendyOne, size) <= kLabelMaxWidth) return size;
    }
    // The smallest size is returned without measuring, which is why an overlong label still gets a
    // size.
    return kSmallestLabelSize;
}

std::unique_ptr<engine::Button> UiBuilder::BuildButton(const std::string& label, PressHandler onPress) {
    return std::make_unique<engine::Button>(
        resources_, engine::ButtonOptions{.defaultFile = kBlankButton,
                                          .width = kButtonWidth,
                                          .height = kButtonHeight,
                                          .label = label,
                                          .font = edition_.wendyOne,
                                          .fontSize = static_cast<double>(buttonLabelSize(label)),
                                          .labelColor = engine::colors::white,
                                          .labelOverColor = engine::colors::white,
                                          .onRelease = std::move(onPress)});
}

std::unique_ptr<ShadowedText> UiBuilder::buildShadowed(const std::string& text, const std::string& font,
                                                       double size, engine::Color face,
                                                       engine::Color shadow, double dx, double dy) {
    auto group = std::make_unique<ShadowedText>();
    // Both copies are made from the same text, font and size, so they differ only in colour and
    // position.
    auto make = [&](engine::Color colour) {
        return std::make_unique<engine::Text>(
            resources_, engine::TextOptions{.text = text, .font = font, .fontSize = size,
                                            .align = engine::TextAlign::center, .color = colour});
    };
    // The shadow goes in first because later children are drawn over earlier ones; swapping the
    // inserts would cover the face.
    group->textShadow = group->insert(make(shadow));
    // Only the shadow is shifted, so placing the group places the centre of the face.
    group->textShadow->x = dx;
    group->textShadow->y = dy;
    group->textChild = group->insert(make(face));
    return group;
}

std::unique_ptr<ShadowedText> UiBuilder::BuildEmbosedText(const std::string& text, const std::string& font,
                                                          double size) {
    return buildShadowed(text, font, size, engine::colors::black, engine::Color{255, 255, 255, 140}, 1, 1);
}

std::unique_ptr<ShadowedText> UiBuilder::BuildDropShadowText(const std::string& text,
                                                             const std::string& font, double size) {
    return buildShadowed(text, font, size, shadowedTextColour_, shadowColour_, -2, 2);
}

void UiBuilder::UpdateEmbosedText(ShadowedText& shadowed, const std::optional<std::string>& text) {
    // Absent differs from empty: an empty string is still set and blanks both copies.
    if (!text) return;
    shadowed.textShadow->setText(*text);
    shadowed.textChild->setText(*text);
}

void UiBuilder::UpdateEmbosedText(ShadowedText& shadowed, int64_t number) {
    UpdateEmbosedText(shadowed, std::optional<std::string>(std::to_string(number)));
}

// The button is added first so that the coin and cost are drawn on top of the box. The group
// starts in the same state that markBought(false) restores.
std::unique_ptr<PowerUpBuyButton> UiBuilder::BuildPowerUpBuyButton(int64_t cost, PressHandler onPress) {
    auto group = std::make_unique<PowerUpBuyButton>();
    group->button = group->add<engine::Button>(
        resources_, engine::ButtonOptions{.defaultFile = kPayBox,
                                          .width = kPayBoxWidth,
                                          .height = kPayBoxHeight,
                                          .label = " ",
                                          .font = edition_.russoOne,
                                          .fontSize = kPowerUpFontSize,
                                          .labelColor = kPayLabelColour,
                                          .labelOverColor = kPayLabelColour,
                                          .onRelease = std::move(onPress)});
    // Centred at -20 and 30 wide, the coin spans -35 to -5, inside a box that spans -40 to 40.
    group->coin = group->add<engine::Image>(resources_, kCoin, kCoinSize, kCoinSize);
    group->coin->x = kCoinX;
    group->costText = group->add<engine::Text>(
        resources_, engine::TextOptions{.text = std::to_string(cost),
                                        .font = edition_.russoOne,
                                        .fontSize = kPowerUpFontSize,
                                        .align = engine::TextAlign::center,
                                        .color = engine::colors::white});
    group->costText->x = kCostX;
    return group;
}

// The descriptor is only read and its handler is copied, so one descriptor can serve for several
// selectors. The result starts unbought; the caller marks it if the power-up is already owned.
std::unique_ptr<PowerUpSelector> UiBuilder::BuildPowerUpSelector(const PowerUpDescriptor& descriptor) {
    auto group = std::make_unique<PowerUpSelector>();
    group->icon = group->add<engine::Image>(resources_, descriptor.icon, kIconSize, kIconSize);
    group->text = textUtil_.newCenteredMultilineText(*group, getString_(descriptor.text), edition_.russoOne,
                                                     kPowerUpNameSize);
    group->text->setColor(engine::colors::white);
    group->buyButton = group->insert(BuildPowerUpBuyButton(descriptor.cost, descriptor.eventHandler));

    // Stack icon, name and button without gaps, the whole stack centred on the origin.
    const double textHeight = group->text->blockHeight();
    // The name has to be built before this point, because its height depends on how many lines it
    // has. With a height of 22 the total is 139 and the top is -69.5, which puts the icon at
    // -29.5, the name at 21.5 and the button at 51, its lower edge at 69.5.
    const double total = kIconSize + textHeight + kPayBoxHeight;
    const double top = -total / 2;
    group->icon->y = top + kIconSize / 2;
    group->text->y = top + kIconSize + textHeight / 2;
    group->buyButton->y = top + kIconSize + textHeight + kPayBoxHeight / 2;
    return group;
}

PanelPlacement UiBuilder::placePanel(const engine::Metrics& metrics, double lift, double top, double bottom) {
    // Y grows downwards, so lifting subtracts. The second test also takes in a box without height,
    // which would otherwise divide by zero below.
    if (top - lift >= metrics.topY || bottom <= top) return {.x = 0, .y = -lift, .scale = 1};
    // Top edge at the screen's top, foot lifted: the panel shrinks by the room it lacks.
    const double scale = std::clamp((bottom - lift - metrics.topY) / (bottom - top), 0.0, 1.0);
    const double centreX = engine::Metrics::kContentWidth / 2;
    // A point p of the panel lands at position + scale * p, so this x leaves the centre line in
    // place and this y puts the top edge at topY. With topY 0, lift 50 and a box from 0 to 480,
    // the scale is 430 / 480, about 0.896, x is about 16.7, y is 0 and the foot rests at 430.
    return {.x = centreX * (1 - scale), .y = metrics.topY - scale * top, .scale = scale};
}

}  // namespace game
