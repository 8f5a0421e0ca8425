/*
 * Fits the content area into a screen; sizes below 1 count as 1, keeping the scale above zero.
 */
#include "engine/app/metrics.hpp"

#include <algorithm>

namespace engine {

Metrics Metrics::letterbox(int width, int height) {
    Metrics m;
    m.screenWidth = std::max(width, 1);
    m.screenHeight = std::max(height, 1);
    m.scale = std::min(m.screenWidth / kContentWidth, m.screenHeight / kContentHeight);
    m.originX = -(m.screenWidth / m.scale - kContentWidth) / 2;
    // A 640 x 1136 screen has scale 2, so originY is -(568 - 480) / 2 = -44 and bottomY 524.
    m.originY = -(m.screenHeight / m.scale - kContentHeight) / 2;
    m.leftX = m.originX;
    m.topY = m.originY;
    m.rightX = kContentWidth - m.originX;
    m.bottomY = kContentHeight - m.originY;
    m.totalWidth = m.rightX - m.leftX;
    m.totalHeight = m.bottomY - m.topY;
    return m;
}

}  // namespace engine
