#pragma once
// An image button with a label, centred on its position. It shows its "over" look while the
// finger is down on it and fires onRelease when the finger comes up inside it; a finger that
// slides off and comes up elsewhere fires nothing. Under a resting mouse pointer (the desktop)
// it lights up: its image drawn once more over itself, added at kHoverGlow.

#include <filesystem>
#include <functional>
#include <string>

#include "engine/display/color.hpp"
#include "engine/display/group.hpp"

namespace engine {

class Image;
class Resources;
class Text;
class Button;

struct ButtonOptions {
    /// The image, and optionally a second one shown while pressed.
    std::filesystem::path defaultFile{};
    std::filesystem::path overFile{};
    /// Size in content units; 0 x 0 takes the image's natural size.
    double width = 0, height = 0;
    std::string label{};
    std::string font = "system";
    double fontSize = 14;
    Color labelColor = colors::white;
    Color labelOverColor = colors::white;
    /// Moves the label from the button's centre.
    double labelXOffset = 0, labelYOffset = 0;
    /// The finger went down on the button (a hook for pressed-state feedback).
    std::function<void(Button&)> onPress{};
    /// The finger came up inside the button: the button's action.
    std::function<void(Button&)> onRelease{};
};

class Button : public Group {
public:
    /// The opacity of the added copy that lights a hovered button.
    static constexpr double kHoverGlow = 0.3;

    Button(Resources& res, ButtonOptions options);

    void setLabel(const std::string& label);
    const std::string& label() const;
    Text* labelText() const { return label_; }
    Image* image() const { return image_; }
    /// True while a finger is down on the button and inside it.
    bool isPressed() const { return pressed_; }
    /// True while a mouse pointer rests on the button; it is lit unless pressed or disabled.
    bool isHovered() const { return hovered_; }
    bool isLit() const;
    /// A disabled button takes touches (so nothing beneath gets them) but does nothing.
    void setEnabled(bool e);
    bool enabled() const { return enabled_; }
    void setOnRelease(std::function<void(Button&)> fn) { options_.onRelease = std::move(fn); }
    void setOnPress(std::function<void(Button&)> fn) { options_.onPress = std::move(fn); }

private:
    bool handle(const TouchEvent& e);
    void showPressed(bool p);
    void showLit();
    bool inside(double x, double y) const;

    ButtonOptions options_;
    Image* image_ = nullptr;
    Image* over_ = nullptr;
    Image* glow_ = nullptr;
    Text* label_ = nullptr;
    bool pressed_ = false;
    bool hovered_ = false;
    bool enabled_ = true;
};

}  // namespace engine
