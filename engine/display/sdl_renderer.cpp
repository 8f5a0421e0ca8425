/*
 * Draws bitmaps and solid boxes through an SDL renderer that create() hands out only after
 * checking that a GPU is behind it. A draw multiplies the current view by the placement's own
 * matrix, turns the box's four corners into output points and passes them to SDL as geometry.
 * Bitmap draws first go through textureFor, which uploads pixels only when the bitmap's version
 * has moved on. The clip set in SDL mirrors clipBox(), so clear and readPixels, which lift it, end
 * by calling clipChanged to put it back.
 */
#include "engine/display/sdl_renderer.hpp"

#include <SDL.h>

#include <algorithm>
#include <cmath>
#include <string>

namespace engine {

namespace {
// Source plus destination times (1 - source alpha), for colour and alpha alike. The source factor
// is one because the colours already carry their alpha: 128 at alpha 128 over 200 gives 128 + 200
// * 127/255, about 228.
SDL_BlendMode premultipliedOver() {
    static const SDL_BlendMode mode = SDL_ComposeCustomBlendMode(
        SDL_BLENDFACTOR_ONE, SDL_BLENDFACTOR_ONE_MINUS_SRC_ALPHA, SDL_BLENDOPERATION_ADD, SDL_BLENDFACTOR_ONE,
        SDL_BLENDFACTOR_ONE_MINUS_SRC_ALPHA, SDL_BLENDOPERATION_ADD);
    return mode;
}
// Colours add up, while the alpha factors (zero for source, one for destination) leave the
// destination's alpha as it was.
SDL_BlendMode premultipliedAdd() {
    static const SDL_BlendMode mode =
        SDL_ComposeCustomBlendMode(SDL_BLENDFACTOR_ONE, SDL_BLENDFACTOR_ONE, SDL_BLENDOPERATION_ADD,
                                   SDL_BLENDFACTOR_ZERO, SDL_BLENDFACTOR_ONE, SDL_BLENDOPERATION_ADD);
    return mode;
}

// Held by the bitmap through a shared pointer, so the texture is destroyed with its last holder.
struct TextureCopy {
    SDL_Texture* tex = nullptr;
    ~TextureCopy() {
        if (tex) SDL_DestroyTexture(tex);
    }
};

// Returns the bitmap's texture, or nullptr if SDL cannot create one. A failed copy is not stored
// on the bitmap, so the next draw tries again.
SDL_Texture* textureFor(SDL_Renderer* r, const Bitmap& b) {
    auto copy = std::static_pointer_cast<TextureCopy>(b.backendCopy);
    if (copy && b.backendVersion == b.version()) return copy->tex;
    if (!copy) {
        copy = std::make_shared<TextureCopy>();
        copy->tex = SDL_CreateTexture(r, SDL_PIXELFORMAT_ARGB8888, SDL_TEXTUREACCESS_STATIC, b.width(), b.height());
        if (!copy->tex) return nullptr;
        b.backendCopy = copy;
    }
    // Reached for a new texture and for a stale one; recording the version afterwards lets the
    // next draw skip the upload.
    SDL_UpdateTexture(copy->tex, nullptr, b.data(), b.width() * 4);
    b.backendVersion = b.version();
    return copy->tex;
}
// An OpenGL renderer on a CPU rasteriser (llvmpipe and the like) calls itself accelerated but
// costs more CPU than our own blitter: treat it as no GPU.
bool hardwareGl(const SDL_RendererInfo& info) {
    std::string name = info.name ? info.name : "";
    // Tests the start of the name only, so "opengles2" is examined too, while other back-ends such
    // as "direct3d11" pass at once.
    if (name.rfind("opengl", 0) != 0) return true;
    using GetString = const unsigned char* (*)(unsigned int);
    auto getString = reinterpret_cast<GetString>(SDL_GL_GetProcAddress("glGetString"));
    if (!getString) return true;
    const unsigned char* r = getString(0x1F01);  // GL_RENDERER
    std::string renderer = r ? reinterpret_cast<const char*>(r) : "";
    for (const char* soft : {"llvmpipe", "softpipe", "Software", "swrast"})
        if (renderer.find(soft) != std::string::npos) return false;
    return true;
}
}  // namespace

std::unique_ptr<SdlRenderer> SdlRenderer::create(SDL_Window* window) {
    SDL_Renderer* r = SDL_CreateRenderer(window, -1, SDL_RENDERER_ACCELERATED);
    if (!r) return nullptr;
    SDL_RendererInfo info{};
    // The renderer has to exist before it can be judged, so a rejected one is destroyed here and
    // the caller gets nullptr.
    if (SDL_GetRendererInfo(r, &info) != 0 || !(info.flags & SDL_RENDERER_ACCELERATED) || !hardwareGl(info)) {
        SDL_DestroyRenderer(r);
        return nullptr;
    }
    return std::unique_ptr<SdlRenderer>(new SdlRenderer(r));
}

SdlRenderer::~SdlRenderer() { SDL_DestroyRenderer(r_); }

int SdlRenderer::outputWidth() const {
    int w = 0, h = 0;
    SDL_GetRendererOutputSize(r_, &w, &h);
    return w;
}

int SdlRenderer::outputHeight() const {
    int w = 0, h = 0;
    SDL_GetRendererOutputSize(r_, &w, &h);
    return h;
}

void SdlRenderer::clear(Color c) {
    SDL_RenderSetClipRect(r_, nullptr);
    SDL_SetRenderDrawBlendMode(r_, SDL_BLENDMODE_NONE);
    SDL_SetRenderDrawColor(r_, c.r, c.g, c.b, 255);
    SDL_RenderClear(r_);
    clipChanged();
}

void SdlRenderer::drawBitmap(const Bitmap& bitmap, const SourceRect& src, const Affine& world, double w, double h,
                             const DrawStyle& style) {
    // Also keeps the divisions by the bitmap's width below from dividing by zero.
    if (src.w <= 0 || src.h <= 0 || bitmap.width() <= 0) return;
    SDL_Texture* tex = textureFor(r_, bitmap);
    if (!tex) return;
    SDL_SetTextureBlendMode(tex, style.blend == BlendMode::add ? premultipliedAdd() : premultipliedOver());
    SDL_SetTextureScaleMode(tex, style.smooth ? SDL_ScaleModeLinear : SDL_ScaleModeNearest);
    // With style alpha 0.5 and an opaque white tint, a is 0.5 and all four vertex channels become
    // 128.
    double a = std::clamp(style.alpha, 0.0, 1.0) * style.tint.a / 255.0;
    // Premultiplied: the vertex colour scales all four channels by the opacity.
    auto ch = [a](uint8_t v) { return static_cast<Uint8>(std::lround(v * a)); };
    SDL_Color col{ch(style.tint.r), ch(style.tint.g), ch(style.tint.b), static_cast<Uint8>(std::lround(a * 255))};
    Affine m = view() * world;
    // Texture coordinates are fractions of the whole bitmap: x 16 and width 16 in a 64 pixel wide
    // bitmap give 0.25 to 0.5.
    float u0 = static_cast<float>(src.x) / bitmap.width(), v0 = static_cast<float>(src.y) / bitmap.height();
    float u1 = static_cast<float>(src.x + src.w) / bitmap.width(), v1 = static_cast<float>(src.y + src.h) / bitmap.height();
    Point p[4] = {m.apply({0, 0}), m.apply({w, 0}), m.apply({w, h}), m.apply({0, h})};
    SDL_Vertex v[4] = {
        {{static_cast<float>(p[0].x), static_cast<float>(p[0].y)}, col, {u0, v0}},
        {{static_cast<float>(p[1].x), static_cast<float>(p[1].y)}, col, {u1, v0}},
        {{static_cast<float>(p[2].x), static_cast<float>(p[2].y)}, col, {u1, v1}},
        {{static_cast<float>(p[3].x), static_cast<float>(p[3].y)}, col, {u0, v1}},
    };
    // Corners run round the box from the local origin, so both triangles share the diagonal from 0
    // to 2.
    const int idx[6] = {0, 1, 2, 0, 2, 3};
    SDL_RenderGeometry(r_, tex, v, 4, idx, 6);
}

void SdlRenderer::fillRect(const Affine& world, double w, double h, Color color, double alpha) {
    double a = std::clamp(alpha, 0.0, 1.0) * color.a / 255.0;
    // Unlike in drawBitmap, the colour stays unmultiplied, because SDL_BLENDMODE_BLEND multiplies
    // it by alpha itself; scaling it here would darken it twice.
    SDL_Color col{color.r, color.g, color.b, static_cast<Uint8>(std::lround(a * 255))};
    Affine m = view() * world;
    Point p[4] = {m.apply({0, 0}), m.apply({w, 0}), m.apply({w, h}), m.apply({0, h})};
    SDL_Vertex v[4];
    for (int i = 0; i < 4; ++i) v[i] = {{static_cast<float>(p[i].x), static_cast<float>(p[i].y)}, col, {0, 0}};
    const int idx[6] = {0, 1, 2, 0, 2, 3};
    SDL_SetRenderDrawBlendMode(r_, SDL_BLENDMODE_BLEND);
    SDL_RenderGeometry(r_, nullptr, v, 4, idx, 6);
}

void SdlRenderer::present() { SDL_RenderPresent(r_); }

std::shared_ptr<Bitmap> SdlRenderer::readPixels() {
    auto out = std::make_shared<Bitmap>(outputWidth(), outputHeight());
    SDL_RenderSetClipRect(r_, nullptr);
    SDL_RenderReadPixels(r_, nullptr, SDL_PIXELFORMAT_ARGB8888, out->data(), out->width() * 4);
    // Forces every pixel opaque, whatever alpha the render target held.
    for (int i = 0; i < out->width() * out->height(); ++i) out->data()[i] |= 0xFF000000u;
    out->markChanged();
    clipChanged();
    return out;
}

void SdlRenderer::clipChanged() {
    PixelBox b = clipBox();
    // A clip covering the whole output is switched off rather than set as a rectangle.
    if (b.x0 == 0 && b.y0 == 0 && b.x1 == outputWidth() && b.y1 == outputHeight()) {
        SDL_RenderSetClipRect(r_, nullptr);
        return;
    }
    // A box whose ends have crossed, such as x0 10 and x1 4, becomes width 0 instead of -6.
    SDL_Rect rc{b.x0, b.y0, std::max(0, b.x1 - b.x0), std::max(0, b.y1 - b.y0)};
    SDL_RenderSetClipRect(r_, &rc);
}

}  // namespace engine
