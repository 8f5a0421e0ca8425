#pragma once
// A filled rectangle: one colour or a linear gradient between two colours.

#include <memory>

#include "engine/display/bitmap.hpp"
#include "engine/display/color.hpp"
#include "engine/display/display_object.hpp"

namespace engine {

class Group;

/// A gradient from `from` at one edge to `to` at the opposite edge; `direction` says where
/// it runs to ("down" starts with `from` at the top).
struct Gradient {
    enum class Direction { down, up, right, left };
    Color from = colors::white;
    Color to = colors::black;
    Direction direction = Direction::down;
};

class Rect : public DisplayObject {
public:
    /// A white rectangle of `w` x `h` content units.
    Rect(double w, double h) : w_(w), h_(h) {}

    double width() const override { return w_; }
    double height() const override { return h_; }
    void setSize(double w, double h) {
        w_ = w;
        h_ = h;
    }
    /// A solid fill (opacity included in the colour).
    void setFillColor(Color c);
    void setFillGradient(const Gradient& g);
    Color fillColor() const { return color_; }
    bool hasGradient() const { return static_cast<bool>(gradient_); }

protected:
    void draw(Renderer& r, const Affine& world, double opacity) override;

private:
    double w_, h_;
    Color color_ = colors::white;
    std::shared_ptr<Bitmap> gradient_;  // a strip of the colours, stretched over the box
    bool gradientAlongX_ = false;
};

/// Adds to `parent` a rectangle of `colour` over `area` (the parent's units) that takes every
/// touch on it: the backdrop of a modal panel, so that taps beside the panel go nowhere.
Rect* addCover(Group& parent, const Bounds& area, Color colour);

}  // namespace engine
