/*
 * Keeps a stack of clip boxes in output pixels. Each is stored already cut to the one below it, so
 * clipBox() needs only the top, and both push and pop notify the back-end through clipChanged().
 */
#include "engine/display/renderer.hpp"

#include <algorithm>
#include <cmath>

namespace engine {

void Renderer::pushClip(const Affine& world, double w, double h) {
    Bounds b = (view_ * world).boundsOf(w, h);
    PixelBox box{static_cast<int>(std::lround(b.xMin)), static_cast<int>(std::lround(b.yMin)),
                 static_cast<int>(std::lround(b.xMax)), static_cast<int>(std::lround(b.yMax))};
    PixelBox cur = clipBox();
    // A box outside the current one collapses to nothing: 300..400 within 0..200 becomes 200..200.
    box.x0 = std::clamp(box.x0, cur.x0, cur.x1);
    box.x1 = std::clamp(box.x1, box.x0, cur.x1);
    box.y0 = std::clamp(box.y0, cur.y0, cur.y1);
    box.y1 = std::clamp(box.y1, box.y0, cur.y1);
    clips_.push_back(box);
    clipChanged();
}

void Renderer::popClip() {
    if (!clips_.empty()) clips_.pop_back();
    clipChanged();
}

Renderer::PixelBox Renderer::clipBox() const {
    if (!clips_.empty()) return clips_.back();
    return PixelBox{0, 0, outputWidth(), outputHeight()};
}

}  // namespace engine
