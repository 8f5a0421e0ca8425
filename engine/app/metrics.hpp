#pragma once
// Letter-box metrics: the 320 x 480 content area scaled to the screen, whole and centred, and
// the visible screen's edges in content units. On a taller screen the visible area reaches
// above and below the content (topY < 0, bottomY > 480); on a wider one, left and right.

#include "engine/display/geometry.hpp"

namespace engine {

struct Metrics {
    static constexpr double kContentWidth = 320, kContentHeight = 480;

    int screenWidth = 320, screenHeight = 480;  ///< device pixels
    double scale = 1;                           ///< device pixels per content unit
    double originX = 0, originY = 0;            ///< content position of the screen's top left
    double leftX = 0, topY = 0;                 ///< = originX, originY
    double rightX = kContentWidth;              ///< content width minus originX
    double bottomY = kContentHeight;            ///< content height minus originY
    double totalWidth = kContentWidth, totalHeight = kContentHeight;

    /// Content units per device pixel (the phone engines' "content scale").
    double contentScale() const { return 1 / scale; }
    /// Content units -> device pixels of the screen.
    Affine contentToScreen() const { return Affine::scale(scale, scale) * Affine::translate(-originX, -originY); }

    /// The metrics of a screen of `width` x `height` device pixels.
    static Metrics letterbox(int width, int height);
};

}  // namespace engine
