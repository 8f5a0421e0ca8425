#pragma once
// What the desktop window's changes mean for the app's lifecycle. A phone sends an app to the
// background when the player leaves it and brings it back when they return; on the desktop
// that is the window being minimised or hidden, and restored or shown again. Focus alone is
// neither: a player who clicks another window (or the browser a link opened) and comes back
// finds the game as it was, and it kept running meanwhile.

#include <cstdint>

namespace engine {

class Platform;

enum class WindowLifecycle { none, toBackground, toForeground };

/// The lifecycle step of an SDL window event (SDL_WINDOWEVENT_*).
WindowLifecycle windowLifecycleOf(uint8_t sdlWindowEvent);

/// Applies an SDL window event to `platform`: suspends on minimise or hide, resumes on restore
/// or show (once per return: a restore that follows a show finds the app running already). A
/// loss of focus ends a touch in progress, since its release would go to another window; the
/// focus coming back after the app opened a page is the return from that page
/// (Platform::focusRegained).
void applyWindowEvent(Platform& platform, uint8_t sdlWindowEvent);

/// Sends the start event for a platform with a window. The window's own making reports it
/// shown, hidden and shown again (SDL rebuilds it for its renderer): those reports are
/// dropped, and an app whose window is hidden or minimised now starts in the background.
void startInWindow(Platform& platform);

}  // namespace engine
