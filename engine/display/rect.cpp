/*
 * Paints a box either in a flat colour or by stretching a one-pixel-wide gradient strip over it. A
 * gradient wins in draw() for as long as it is set, which is why setFillColor() drops it.
 * addCover() uses such a box as a touch-absorbing backdrop.
 */
#include "engine/display/rect.hpp"

#include "engine/display/group.hpp"
#include "engine/display/renderer.hpp"

namespace engine {

void Rect::setFillColor(Color c) {
    color_ = c;
    gradient_.reset();
}

void Rect::setFillGradient(const Gradient& g) {
    // 256 steps: more than any 8-bit colour ramp can show.
    constexpr int steps = 256;
    bool reversed = g.direction == Gradient::Direction::up || g.direction == Gradient::Direction::left;
    gradientAlongX_ = g.direction == Gradient::Direction::right || g.direction == Gradient::Direction::left;
    auto bm = std::make_shared<Bitmap>(gradientAlongX_ ? steps : 1, gradientAlongX_ ? 1 : steps);
    for (int i = 0; i < steps; ++i) {
        // Sampled at pixel centres, so the strip is symmetric and reversing it is just 1 - t.
        double t = (i + 0.5) / steps;
        if (reversed) t = 1 - t;
        auto mix = [t](uint8_t a, uint8_t b) {
            // Adding 0.5 before the cast rounds to nearest: 200 to 100 at t = 0.25 gives 175.
            return static_cast<uint8_t>(a + (static_cast<double>(b) - a) * t + 0.5);
        };
        Color c{mix(g.from.r, g.to.r), mix(g.from.g, g.to.g), mix(g.from.b, g.to.b), mix(g.from.a, g.to.a)};
        bm->data()[i] = Bitmap::pack(c);
    }
    bm->markChanged();
    gradient_ = std::move(bm);
    // Keeps fillColor() meaningful: it answers the gradient's start colour.
    color_ = g.from;
}

void Rect::draw(Renderer& r, const Affine& world, double opacity) {
    if (gradient_) {
        DrawStyle style;
        style.alpha = opacity;
        style.smooth = true;
        r.drawBitmap(*gradient_, world, w_, h_, style);
        return;
    }
    if (color_.a == 0) return;
    r.fillRect(world, w_, h_, color_, opacity);
}

Rect* addCover(Group& parent, const Bounds& area, Color colour) {
    auto* cover = parent.add<Rect>(area.width(), area.height());
    // With the anchor at 0, x and y are the area's top-left corner.
    cover->anchorX = cover->anchorY = 0;
    cover->x = area.xMin;
    cover->y = area.yMin;
    cover->setFillColor(colour);
    cover->onTouch([](const TouchEvent&) { return true; });
    return cover;
}

}  // namespace engine
