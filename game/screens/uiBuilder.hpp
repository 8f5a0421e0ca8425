#pragma once
// The game's standard controls, so every screen looks alike: the standard button with a label
// that always fits, the two kinds of shadowed text (embossed labels and drop-shadow titles),
// and the power-up buy controls of the bonus screen.

#include <cstdint>
#include <filesystem>
#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <string_view>

#include "engine/display/color.hpp"
#include "engine/display/group.hpp"
#include "engine/display/image.hpp"
#include "engine/display/text.hpp"
#include "engine/input/button.hpp"

namespace engine {
class Resources;
struct Metrics;
}

namespace game {

struct Edition;
class MultilineText;
class TextUtil;

/// Two texts with the same content, font and size: `textShadow` drawn first and `textChild`
/// (the face) over it at the group's origin. Both are centred, so the group is positioned by
/// its centre.
class ShadowedText : public engine::Group {
public:
    engine::Text* textShadow = nullptr;
    engine::Text* textChild = nullptr;
    const std::string& text() const { return textChild->text(); }
};

/// The price button under a power-up: the pay box with a coin left of centre and the cost
/// right of it; once bought, the coin and cost give way to the label "SOLD".
class PowerUpBuyButton : public engine::Group {
public:
    engine::Button* button = nullptr;
    engine::Image* coin = nullptr;
    engine::Text* costText = nullptr;
    /// True hides the coin and the cost and labels the button "SOLD"; false shows them again
    /// under a label of a single space.
    void markBought(bool bought);
};

/// A power-up of the bonus screen: its 80 x 80 icon on top, its name below, its buy button
/// under that, stacked without gaps on one vertical line and centred on the group's origin.
class PowerUpSelector : public engine::Group {
public:
    engine::Image* icon = nullptr;
    MultilineText* text = nullptr;
    PowerUpBuyButton* buyButton = nullptr;
    void markBought(bool bought) { buyButton->markBought(bought); }
};

/// Where a dialog panel, laid out on the 320 x 480 content area, rests on the screen: its
/// group's position and scale.
struct PanelPlacement {
    double x = 0, y = 0, scale = 1;
};

class UiBuilder {
public:
    using PressHandler = std::function<void(engine::Button&)>;

    /// What a power-up selector shows and does.
    struct PowerUpDescriptor {
        std::filesystem::path icon;
        std::string text;  ///< a string key; the text may hold "|" line breaks
        int64_t cost = 0;
        PressHandler eventHandler;
    };

    static constexpr double kButtonWidth = 140, kButtonHeight = 48;
    /// A standard button's label is drawn at the largest of 30, 28, 26, ... at which it is at
    /// most this wide, but never below kSmallestLabelSize (a label that does not fit even
    /// there is drawn at that size and overhangs a little).
    static constexpr double kLabelMaxWidth = 112;
    static constexpr int kLargestLabelSize = 30;
    static constexpr int kSmallestLabelSize = 12;
    static constexpr engine::Color kDefaultShadowedTextColour{255, 255, 0, 255};

    /// The two dialog boxes, and the middle of the title band at the top of each, measured
    /// from the box's top edge: every dialog's title is centred on its band.
    static constexpr double kSmallDialogWidth = 319, kSmallDialogHeight = 233, kSmallDialogBandMiddle = 34;
    static constexpr double kLargeDialogWidth = 320, kLargeDialogHeight = 480, kLargeDialogBandMiddle = 38;
    /// The title's height on the small box centred at `boxY` (content units).
    static constexpr double smallDialogTitleY(double boxY) {
        return boxY - kSmallDialogHeight / 2 + kSmallDialogBandMiddle;
    }

    /// Where a panel whose box spans `top` to `bottom` of the content area rests on the screen
    /// of `metrics` when it is lifted by `lift` to clear the ad banner. It is lifted whole
    /// while its top edge stays on the screen. On a screen with too little room above the
    /// content area (the large box on a screen of the content's own shape) its top edge stays
    /// at the top of the screen instead and the panel is made smaller about its top centre,
    /// so that its foot still rises by `lift` and nothing of it is cut off.
    static PanelPlacement placePanel(const engine::Metrics& metrics, double lift, double top, double bottom);

    /// `resources`, `textUtil` and `edition` (whose font names are read when a control is
    /// built) must outlive the builder; `getString` turns a string key into the player's text.
    UiBuilder(engine::Resources& resources, TextUtil& textUtil, const Edition& edition,
              std::function<std::string(const std::string&)> getString);

    /// The face colour of every drop-shadow text built afterwards.
    void SetShadowedTextColour(engine::Color colour) { shadowedTextColour_ = colour; }
    engine::Color shadowedTextColour() const { return shadowedTextColour_; }
    engine::Color shadowColour() const { return shadowColour_; }

    /// The standard button: "blankButton.png" at 140 x 48 with `label` in Wendy One in white,
    /// at the size buttonLabelSize() picks; `onPress` runs when a press is released on it.
    std::unique_ptr<engine::Button> BuildButton(const std::string& label, PressHandler onPress);
    /// The font size BuildButton gives `label`.
    int buttonLabelSize(const std::string& label) const;

    /// A black face at the origin over a white shadow at opacity 140, 1 right and 1 down.
    std::unique_ptr<ShadowedText> BuildEmbosedText(const std::string& text, const std::string& font,
                                                   double size);
    /// A face in the shadowed text colour at the origin over a shadow in the shadow colour,
    /// 2 left and 2 down: titles and prominent numbers.
    std::unique_ptr<ShadowedText> BuildDropShadowText(const std::string& text,
                                                      const std::string& font, double size);
    /// Sets `text` on both copies; absent changes nothing.
    static void UpdateEmbosedText(ShadowedText& shadowed, const std::optional<std::string>& text);
    static void UpdateEmbosedText(ShadowedText& shadowed, int64_t number);

    /// The price button for `cost` coins; `onPress` runs when it is pressed.
    std::unique_ptr<PowerUpBuyButton> BuildPowerUpBuyButton(int64_t cost, PressHandler onPress);
    /// A power-up selector: icon, localised name in Russo One at 11 in white, buy button.
    std::unique_ptr<PowerUpSelector> BuildPowerUpSelector(const PowerUpDescriptor& descriptor);

private:
    std::unique_ptr<ShadowedText> buildShadowed(const std::string& text, const std::string& font,
                                                double size, engine::Color face,
                                                engine::Color shadow, double dx, double dy);

    engine::Resources& resources_;
    TextUtil& textUtil_;
    const Edition& edition_;
    std::function<std::string(const std::string&)> getString_;
    engine::Color shadowedTextColour_ = kDefaultShadowedTextColour;
    engine::Color shadowColour_{0, 0, 0, 255};
};

}  // namespace game
