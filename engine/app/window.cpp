/*
 * Opens the SDL window, picks the renderer behind it and maps between window, output and content
 * coordinates. open() tries the accelerated renderer unless software is chosen, and falls back to
 * a SoftRenderer; soft_ is set only in that case and decides how layout() and present() work.
 * layout() computes the view that windowToContent() later inverts, so it has to run before pointer
 * positions are converted and again after a resize.
 */
#include "engine/app/window.hpp"

#include <SDL.h>

#include <algorithm>
#include <filesystem>
#include <system_error>
#include <string>
#include <vector>

#include "engine/core/log.hpp"
#include "engine/display/sdl_renderer.hpp"
#include "engine/display/soft_renderer.hpp"

namespace engine {

bool graphicsDevicePresent(const std::filesystem::path& devices) {
#ifdef __linux__
    // A GPU's driver makes its nodes here: "card0", "renderD128" under dri/, or "nvidia0".
    std::error_code ec;
    // With the error code, a missing dri folder gives an empty loop instead of an exception.
    for (const auto& e : std::filesystem::directory_iterator(devices / "dri", ec)) {
        const std::string n = e.path().filename().string();
        if (n.rfind("card", 0) == 0 || n.rfind("renderD", 0) == 0) return true;
    }
    return std::filesystem::exists(devices / "nvidia0", ec);
#else
    (void)devices;
    return true;
#endif
}

std::unique_ptr<Window> Window::open(const std::string& title, int width, int height, RendererChoice choice,
                                     std::string& error) {
    if (!SDL_WasInit(SDL_INIT_VIDEO) && SDL_InitSubSystem(SDL_INIT_VIDEO) != 0) {
        error = SDL_GetError();
        return nullptr;
    }
    // Fit the first window on the desktop, keeping the device's shape.
    SDL_Rect usable{0, 0, width, height};
    if (SDL_GetDisplayUsableBounds(0, &usable) == 0) {
        // Leaves 40 units free across and 60 down, and never enlarges. An 800 x 1200 device on a
        // 1000 x 660 desktop gives min(1, 1.2, 0.5) = 0.5, so a 400 x 600 window. On a desktop
        // smaller than the margins f is not positive and the size stays as asked.
        double f = std::min({1.0, (usable.w - 40.0) / width, (usable.h - 60.0) / height});
        if (f > 0) {
            width = static_cast<int>(width * f);
            height = static_cast<int>(height * f);
        }
    }
    // The constructor is private, so make_unique cannot be used. From here on an early return also
    // destroys whatever was made.
    std::unique_ptr<Window> w(new Window());
    w->window_ = SDL_CreateWindow(title.c_str(), SDL_WINDOWPOS_CENTERED, SDL_WINDOWPOS_CENTERED, width, height,
                                  SDL_WINDOW_RESIZABLE | SDL_WINDOW_ALLOW_HIGHDPI);
    if (!w->window_) {
        error = SDL_GetError();
        return nullptr;
    }
    // Without a graphics device, SDL's accelerated renderer would load OpenGL only for it to
    // turn out a CPU rasteriser, which we would not use (and whose memory would stay).
    if (choice == RendererChoice::automatic && !graphicsDevicePresent()) {
        log("Window: no graphics device; drawing in software");
        choice = RendererChoice::software;
    }
    if (choice != RendererChoice::software) {
        if (auto r = SdlRenderer::create(w->window_)) {
            w->renderer_ = std::move(r);
            w->accelerated_ = true;
        } else if (choice == RendererChoice::accelerated) {
            log("Window: no accelerated renderer here; drawing in software");
        }
    }
    if (!w->renderer_) {
        // Our frames go to the window as plain pixels; SDL must not put a GL renderer of its
        // own behind the window surface for that.
        SDL_SetHint(SDL_HINT_FRAMEBUFFER_ACCELERATION, "0");
        int pw = 0, ph = 0;
        // The size in pixels can exceed the size asked for on a high-density display, and the
        // software frame must match the pixels.
        SDL_GetWindowSizeInPixels(w->window_, &pw, &ph);
        auto soft = std::make_unique<SoftRenderer>(pw, ph);
        // A second, non-owning pointer to the object renderer_ owns, valid as long as renderer_ is
        // not replaced.
        w->soft_ = soft.get();
        w->renderer_ = std::move(soft);
    }
    SDL_DisableScreenSaver();
    return w;
}

Window::~Window() {
    // The renderer draws into the window, so it has to go before the window does.
    renderer_.reset();
    if (window_) SDL_DestroyWindow(window_);
}

void Window::layout(const Metrics& m) {
    damaged_ = true;
    int ww = 0, wh = 0, pw = 0, ph = 0;
    SDL_GetWindowSize(window_, &ww, &wh);
    SDL_GetWindowSizeInPixels(window_, &pw, &ph);
    if (soft_ && (soft_->outputWidth() != pw || soft_->outputHeight() != ph)) soft_->resize(pw, ph);
    // A window may report a size of 0; at least 1 keeps `fit` above zero, as a zero scale could
    // not be inverted in windowToContent().
    pw = std::max(pw, 1);
    ph = std::max(ph, 1);
    // The device's screen, as large as the window allows, centred.
    double fit = std::min(static_cast<double>(pw) / m.screenWidth, static_cast<double>(ph) / m.screenHeight);
    // Half of what is left over goes on each side: a 400 x 600 screen in a 1000 x 600 output has
    // fit 1, offX 300 and offY 0.
    double offX = (pw - m.screenWidth * fit) / 2, offY = (ph - m.screenHeight * fit) / 2;
    // Applied from right to left: content to device screen, then the scale, then the shift, which
    // is therefore in output pixels.
    renderer_->setView(Affine::translate(offX, offY) * Affine::scale(fit, fit) * m.contentToScreen());
    windowToOutput_ = Affine::scale(ww > 0 ? static_cast<double>(pw) / ww : 1, wh > 0 ? static_cast<double>(ph) / wh : 1);
    screen_ = Bounds{m.leftX, m.topY, m.rightX, m.bottomY};
}

Point Window::windowToContent(double x, double y) const {
    auto inv = (renderer_->view()).inverse();
    if (!inv) return {};
    // Window units become output pixels first, because the view maps content to pixels.
    return inv->apply(windowToOutput_.apply({x, y}));
}

void Window::setFullscreen(bool on) {
    if (on == fullscreen_) return;
    if (SDL_SetWindowFullscreen(window_, on ? SDL_WINDOW_FULLSCREEN_DESKTOP : 0) != 0) {
        log(std::string("Window: full screen refused: ") + SDL_GetError());
        // fullscreen_ keeps its old value after a refusal, so it tells the real state and a later
        // call tries again.
        return;
    }
    fullscreen_ = on;
}

void Window::setIcon(const Bitmap& icon) {
    if (icon.width() <= 0 || icon.height() <= 0) return;
    // SDL wants straight alpha; our bitmaps hold colour premultiplied by it.
    std::vector<uint32_t> straight(static_cast<size_t>(icon.width()) * static_cast<size_t>(icon.height()));
    for (int y = 0; y < icon.height(); ++y) {
        for (int x = 0; x < icon.width(); ++x) {
            const Color c = icon.at(x, y);
            straight[static_cast<size_t>(y) * static_cast<size_t>(icon.width()) + static_cast<size_t>(x)] =
                (uint32_t{c.a} << 24) | (uint32_t{c.r} << 16) | (uint32_t{c.g} << 8) | uint32_t{c.b};
        }
    }
    // The surface borrows the pixels of `straight`, which must outlive it. SDL keeps its own copy
    // of the icon, so both can go afterwards.
    SDL_Surface* surface = SDL_CreateRGBSurfaceWithFormatFrom(straight.data(), icon.width(), icon.height(), 32,
                                                              icon.width() * 4, SDL_PIXELFORMAT_ARGB8888);
    if (!surface) return;
    SDL_SetWindowIcon(window_, surface);
    SDL_FreeSurface(surface);
}

void Window::present() {
    if (!soft_) {
        renderer_->present();
        return;
    }
    // Fetched anew for each frame, since a resize makes the earlier window surface invalid.
    SDL_Surface* surface = SDL_GetWindowSurface(window_);
    if (!surface) return;
    const Bitmap& t = soft_->target();
    SDL_Surface* src = SDL_CreateRGBSurfaceWithFormatFrom(const_cast<uint32_t*>(t.data()), t.width(), t.height(), 32,
                                                          t.width() * 4, SDL_PIXELFORMAT_ARGB8888);
    if (src) {
        // The source format has an alpha channel; without this the blit would blend the frame with
        // the one before instead of replacing it.
        SDL_SetSurfaceBlendMode(src, SDL_BLENDMODE_NONE);
        SDL_BlitSurface(src, nullptr, surface, nullptr);
        SDL_FreeSurface(src);
    }
    SDL_UpdateWindowSurface(window_);
}

}  // namespace engine
