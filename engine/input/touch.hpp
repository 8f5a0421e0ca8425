#pragma once
// A touch as display objects receive it. The mouse is the finger on the desktop.

#include <string_view>

namespace engine {

class DisplayObject;

enum class TouchPhase { began, moved, ended, cancelled };

/// The phase's name as the phone platform writes it ("began", "moved", "ended", "cancelled").
std::string_view touchPhaseName(TouchPhase p);

struct TouchEvent {
    TouchPhase phase = TouchPhase::began;
    /// Where the finger is and where it went down, in content units.
    double x = 0, y = 0, xStart = 0, yStart = 0;
    /// The object whose handler is being called.
    DisplayObject* target = nullptr;
};

/// A tap: a touch that went down and came up on the same object.
struct TapEvent {
    double x = 0, y = 0;
    DisplayObject* target = nullptr;
};

}  // namespace engine
