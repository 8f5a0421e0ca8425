#pragma once
// A renderer that draws nothing: it keeps the calls it is given (every clear, placement and
// fill with its clip), to be played back on another renderer, and sums them up in a signature
// with the output size, the view and each bitmap's version. Two frames with the same
// signature put the very same pixels on the output, so a window can leave a frame that would
// change nothing undrawn. The bitmaps are not kept: play the list back in the same frame.

#include <cstdint>
#include <vector>

#include "engine/display/renderer.hpp"

namespace engine {

class DrawList final : public Renderer {
public:
    /// For an output of `width` x `height` pixels seen through `view`.
    DrawList(int width, int height, const Affine& view);

    int outputWidth() const override { return width_; }
    int outputHeight() const override { return height_; }
    using Renderer::drawBitmap;
    void clear(Color c) override;
    void drawBitmap(const Bitmap& bitmap, const SourceRect& src, const Affine& world, double w, double h,
                    const DrawStyle& style) override;
    void fillRect(const Affine& world, double w, double h, Color color, double alpha) override;
    void present() override {}
    std::shared_ptr<Bitmap> readPixels() override { return nullptr; }

    uint64_t signature() const { return hash_; }

    struct Call {
        enum class Kind { clear, bitmap, fill } kind;
        PixelBox clip;  // the clip in force (clears ignore it)
        const Bitmap* bitmap = nullptr;
        SourceRect src;
        Affine world;
        double w = 0, h = 0;
        DrawStyle style;  // fills: style.tint is the colour, style.alpha the alpha
    };
    const std::vector<Call>& calls() const { return calls_; }

private:
    void mix(uint64_t v);
    void mix(double v);
    void mix(const Affine& m);
    void mix(Color c);
    void mixClip();

    int width_, height_;
    uint64_t hash_ = 0xcbf29ce484222325ull;
    std::vector<Call> calls_;
};

}  // namespace engine
