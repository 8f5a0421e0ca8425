#pragma once
// Pixels in memory, as every renderer back-end takes them: 32 bits a pixel, 0xAARRGGBB in the
// machine's byte order, colour premultiplied by alpha.

#include <cstdint>
#include <memory>
#include <vector>

#include "engine/display/color.hpp"

namespace engine {

class Bitmap {
public:
    /// A transparent bitmap of `width` x `height` pixels (negative sizes count as 0).
    Bitmap(int width, int height);

    int width() const { return width_; }
    int height() const { return height_; }
    uint32_t* row(int y) { return pixels_.data() + static_cast<size_t>(y) * width_; }
    const uint32_t* row(int y) const { return pixels_.data() + static_cast<size_t>(y) * width_; }
    uint32_t* data() { return pixels_.data(); }
    const uint32_t* data() const { return pixels_.data(); }

    /// The pixel at (x, y) with alpha undone (straight colour); transparent outside.
    Color at(int x, int y) const;
    /// Fills every pixel with `c`.
    void fill(Color c);
    /// True when no pixel is see-through (lets back-ends skip blending); kept up to date by
    /// the functions that write whole bitmaps, recomputed by markChanged().
    bool opaque() const { return opaque_; }
    /// Call after writing pixels through data()/row(): recomputes opaque() and tells back-ends
    /// that keep a copy (a GPU texture) to refresh it.
    void markChanged();
    /// Changes with every change of the pixels, and no two bitmaps' pixels ever had the same
    /// version unless one is a copy of the other: the same version is the same pixels.
    uint64_t version() const { return version_; }

    /// A back-end's own copy of these pixels (an accelerated renderer keeps its texture here),
    /// released with the bitmap.
    mutable std::shared_ptr<void> backendCopy;
    mutable uint64_t backendVersion = 0;

    /// Packs a straight-alpha colour as a premultiplied pixel.
    static uint32_t pack(Color c);

private:
    int width_, height_;
    std::vector<uint32_t> pixels_;
    bool opaque_ = false;
    uint64_t version_;
};

}  // namespace engine
