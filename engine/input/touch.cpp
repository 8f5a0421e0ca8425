/*
 * Maps each touch phase to a string literal, so the returned view stays valid for the whole
 * program.
 */
#include "engine/input/touch.hpp"

namespace engine {

std::string_view touchPhaseName(TouchPhase p) {
    switch (p) {
        case TouchPhase::began: return "began";
        case TouchPhase::moved: return "moved";
        case TouchPhase::ended: return "ended";
        case TouchPhase::cancelled: return "cancelled";
    }
    return "";
}

}  // namespace engine
