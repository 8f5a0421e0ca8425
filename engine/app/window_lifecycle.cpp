/*
 * Translates SDL window events into suspending and resuming the platform, and starts an app that
 * has a window. Repeated events of one kind do no harm, because suspend() and resume() do nothing
 * when the app is already in that state.
 */
#include "engine/app/window_lifecycle.hpp"

#include <SDL.h>

#include "engine/app/platform.hpp"

namespace engine {

WindowLifecycle windowLifecycleOf(uint8_t sdlWindowEvent) {
    switch (sdlWindowEvent) {
        case SDL_WINDOWEVENT_MINIMIZED:
        case SDL_WINDOWEVENT_HIDDEN: return WindowLifecycle::toBackground;
        case SDL_WINDOWEVENT_RESTORED:
        case SDL_WINDOWEVENT_SHOWN: return WindowLifecycle::toForeground;
        default: return WindowLifecycle::none;
    }
}

void applyWindowEvent(Platform& platform, uint8_t sdlWindowEvent) {
    switch (windowLifecycleOf(sdlWindowEvent)) {
        case WindowLifecycle::toBackground: platform.suspend(); return;
        case WindowLifecycle::toForeground: platform.resume(); return;
        case WindowLifecycle::none: break;
    }
    if (sdlWindowEvent == SDL_WINDOWEVENT_FOCUS_LOST) platform.stage().cancelTouch();
    if (sdlWindowEvent == SDL_WINDOWEVENT_FOCUS_GAINED) platform.focusRegained();
}

void startInWindow(Platform& platform) {
    // Pumping first brings the waiting reports into SDL's queue; flushing alone would miss those
    // not yet collected.
    SDL_PumpEvents();
    SDL_FlushEvent(SDL_WINDOWEVENT);
    platform.start();
    // The drawing follows the window's size as it is now, whatever it was reported as before.
    Window* window = platform.window();
    if (!window) return;
    window->layout(platform.metrics());
    // The flushed events can no longer tell whether the window is hidden, so its flags are asked
    // instead.
    if (SDL_GetWindowFlags(window->sdl()) & (SDL_WINDOW_HIDDEN | SDL_WINDOW_MINIMIZED)) platform.suspend();
}

}  // namespace engine
