#pragma once
// What a player sees of the stage: every shown object with a text, and shown objects by name,
// with their boxes on the content area. The headless runner's look-ups and the autoplay's eyes.

#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "engine/display/geometry.hpp"

namespace engine {

class DisplayObject;
class Platform;

/// What a player sees of one object: its text (if any) and its box on the content area.
struct SeenObject {
    DisplayObject* object = nullptr;
    std::string text;
    Bounds bounds;
    Point centre() const { return {(bounds.xMin + bounds.xMax) / 2, (bounds.yMin + bounds.yMax) / 2}; }
};

/// Every shown object with a text, front-most last, inside the visible screen.
std::vector<SeenObject> visibleTexts(Platform& platform);
/// The front-most shown object whose text equals `text` (or, with `partial`, contains it).
std::optional<SeenObject> findText(Platform& platform, std::string_view text, bool partial = false);
/// Shown objects whose name is `name` (DisplayObject::name; scene views are named after their
/// scene), in drawing order.
std::vector<SeenObject> findNamed(Platform& platform, std::string_view name);

}  // namespace engine
