/*
 * Builds a button from child images and a text, and turns touches and hovering into its look and
 * its callbacks. handle() receives the touch phases and passes through showPressed(), which swaps
 * the images and label colour and then has showLit() work out the glow from the hovered, enabled
 * and pressed flags. Whatever changes one of those flags must end in showLit(), or the glow goes
 * stale.
 */
#include "engine/input/button.hpp"

#include "engine/display/image.hpp"
#include "engine/display/resources.hpp"
#include "engine/display/text.hpp"

namespace engine {

Button::Button(Resources& res, ButtonOptions options) : options_(std::move(options)) {
    auto makeImage = [&](const std::filesystem::path& file) {
        // Both sizes must be positive; giving just one falls back to the natural size.
        if (options_.width > 0 && options_.height > 0)
            return std::make_unique<Image>(res, file, options_.width, options_.height);
        return std::make_unique<Image>(res, file);
    };
    image_ = insert(makeImage(options_.defaultFile));
    if (!options_.overFile.empty()) {
        over_ = insert(makeImage(options_.overFile));
        over_->isVisible = false;
    }
    glow_ = insert(makeImage(options_.defaultFile));
    glow_->setBlendMode(BlendMode::add);
    glow_->alpha = kHoverGlow;
    glow_->isVisible = false;
    label_ = add<Text>(res, TextOptions{.text = options_.label,
                                        .font = options_.font,
                                        .fontSize = options_.fontSize,
                                        .align = TextAlign::center,
                                        .color = options_.labelColor});
    label_->x = options_.labelXOffset;
    label_->y = options_.labelYOffset;
    onTouch([this](const TouchEvent& e) { return handle(e); });
    onHover([this](bool over) {
        hovered_ = over;
        showLit();
    });
}

void Button::setLabel(const std::string& label) { label_->setText(label); }

const std::string& Button::label() const { return label_->text(); }

// Disabling in mid-press drops the pressed look without firing onRelease. Hovering stays recorded,
// so enabling again can light the button without a pointer move.
void Button::setEnabled(bool e) {
    enabled_ = e;
    if (!e) showPressed(false);
    showLit();
}

bool Button::isLit() const { return glow_->isVisible; }

void Button::showLit() { glow_->isVisible = hovered_ && enabled_ && !pressed_; }

// Tests against the default image even while the over image is shown. The far edges are excluded:
// at width 100, x = 0 is inside and x = 100 is not.
bool Button::inside(double px, double py) const {
    Point local = image_->contentToLocal({px, py});
    return local.x >= 0 && local.y >= 0 && local.x < image_->width() && local.y < image_->height();
}

void Button::showPressed(bool p) {
    pressed_ = p;
    if (over_) {
        over_->isVisible = p;
        image_->isVisible = !p;
    }
    label_->setColor(p ? options_.labelOverColor : options_.labelColor);
    showLit();
}

bool Button::handle(const TouchEvent& e) {
    if (!enabled_) return true;
    switch (e.phase) {
        case TouchPhase::began: {
            showPressed(true);
            // Call a copy last: the hook may remove the button.
            auto hook = options_.onPress;
            if (hook) hook(*this);
            return true;
        }
        case TouchPhase::moved:
            // Sliding off and back on within one touch toggles the look each time.
            showPressed(inside(e.x, e.y));
            return true;
        case TouchPhase::ended: {
            // Decided by where the finger comes up, not by pressed_, which the next line clears.
            bool fire = inside(e.x, e.y);
            showPressed(false);
            // As with onPress, a copy is called last, after the look is reset, so the button is
            // not touched once the action has run.
            auto action = options_.onRelease;
            if (fire && action) action(*this);
            return true;
        }
        case TouchPhase::cancelled:
            showPressed(false);
            return true;
    }
    return true;
}

}  // namespace engine
