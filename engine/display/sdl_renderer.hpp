#pragma once
// The accelerated back-end: SDL's GPU renderer. Bitmaps become textures on first use (kept
// with the bitmap); every placement is drawn as two textured triangles, so turning and
// scaling cost the GPU, not the CPU.

#include <memory>

#include "engine/display/renderer.hpp"

struct SDL_Renderer;
struct SDL_Window;

namespace engine {

class SdlRenderer final : public Renderer {
public:
    /// An accelerated renderer for `window`; nullptr when the machine has none.
    static std::unique_ptr<SdlRenderer> create(SDL_Window* window);
    ~SdlRenderer() override;

    int outputWidth() const override;
    int outputHeight() const override;
    using Renderer::drawBitmap;
    void clear(Color c) override;
    void drawBitmap(const Bitmap& bitmap, const SourceRect& src, const Affine& world, double w, double h,
                    const DrawStyle& style) override;
    void fillRect(const Affine& world, double w, double h, Color color, double alpha) override;
    void present() override;
    std::shared_ptr<Bitmap> readPixels() override;

protected:
    void clipChanged() override;

private:
    explicit SdlRenderer(SDL_Renderer* r) : r_(r) {}
    SDL_Renderer* r_;
};

}  // namespace engine
