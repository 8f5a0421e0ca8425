#pragma once
// The desktop window: resizable, with the device's screen letter-boxed and centred in it, F11
// for full screen. Draws through SDL's accelerated renderer when the machine has one, else
// through our software renderer shown on the window's surface.

#include <filesystem>
#include <memory>
#include <string>
#include <utility>

#include "engine/app/metrics.hpp"
#include "engine/display/renderer.hpp"

struct SDL_Window;

namespace engine {

class SoftRenderer;

/// Whether the machine has a graphics device that an accelerated renderer could use (on
/// Linux: a node of a GPU driver under `devices`). Elsewhere it answers true and lets SDL try.
bool graphicsDevicePresent(const std::filesystem::path& devices = "/dev");

class Window {
public:
    enum class RendererChoice { automatic, software, accelerated };

    /// Opens a window of about `width` x `height` pixels (smaller when the desktop is), or
    /// answers nullptr with the reason in `error` (no display, no video driver).
    static std::unique_ptr<Window> open(const std::string& title, int width, int height, RendererChoice choice,
                                        std::string& error);
    ~Window();
    Window(const Window&) = delete;
    Window& operator=(const Window&) = delete;

    Renderer& renderer() { return *renderer_; }
    bool accelerated() const { return accelerated_; }
    SDL_Window* sdl() const { return window_; }

    /// Fits the device's screen (`m`) into the window and sets the renderer's view; call after
    /// the window changed size.
    void layout(const Metrics& m);
    /// The content point under window position (x, y) in window coordinates.
    Point windowToContent(double x, double y) const;
    /// The device's screen in content units (the part of the window the game owns).
    const Bounds& screenArea() const { return screen_; }
    /// Full screen on the window's display, or back to a window.
    void setFullscreen(bool on);
    bool fullscreen() const { return fullscreen_; }
    /// The window's icon, from premultiplied pixels.
    void setIcon(const Bitmap& icon);
    /// Shows the frame drawn.
    void present();
    /// The window's pixels were lost or must be shown afresh (uncovered, resized): the next
    /// frame is drawn whatever it holds. takeDamage() answers whether that is so, and clears it.
    void damage() { damaged_ = true; }
    bool takeDamage() { return std::exchange(damaged_, false); }

private:
    Window() = default;
    SDL_Window* window_ = nullptr;
    std::unique_ptr<Renderer> renderer_;
    SoftRenderer* soft_ = nullptr;
    bool accelerated_ = false;
    bool fullscreen_ = false;
    bool damaged_ = true;
    Affine windowToOutput_;  // window coordinates -> output pixels (high-density displays)
    Bounds screen_;
};

}  // namespace engine
