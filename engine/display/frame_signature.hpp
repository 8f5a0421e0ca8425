#pragma once
// A renderer that draws nothing and sums up what it is asked to draw: the output size, the
// view, every clear, placement and fill with its bitmap's version, style and clip. Two frames
// with the same signature put the very same pixels on the output, so a window can leave a
// frame that would change nothing undrawn.

#include <cstdint>

#include "engine/display/renderer.hpp"

namespace engine {

class FrameSignature final : public Renderer {
public:
    /// For an output of `width` x `height` pixels seen through `view`.
    FrameSignature(int width, int height, const Affine& view);

    int outputWidth() const override { return width_; }
    int outputHeight() const override { return height_; }
    using Renderer::drawBitmap;
    void clear(Color c) override;
    void drawBitmap(const Bitmap& bitmap, const SourceRect& src, const Affine& world, double w, double h,
                    const DrawStyle& style) override;
    void fillRect(const Affine& world, double w, double h, Color color, double alpha) override;
    void present() override {}
    std::shared_ptr<Bitmap> readPixels() override { return nullptr; }

    uint64_t value() const { return hash_; }

private:
    void mix(uint64_t v);
    void mix(double v);
    void mix(const Affine& m);
    void mix(Color c);
    void mixClip();

    int width_, height_;
    uint64_t hash_ = 0xcbf29ce484222325ull;
};

}  // namespace engine
