#include "engine/app/autoplay.hpp"

#include "engine/app/headless.hpp"

namespace engine {

namespace {
// World time that passes between two looks while the app is in the background.
constexpr int64_t kAwayStepMs = 1000;
}  // namespace

int runAutoplay(Headless& h, AutoPlayer& player) {
    Platform& p = h.platform();
    while (!player.finished() && !p.exitRequested()) {
        player.step();
        if (p.suspended())
            h.advance(kAwayStepMs);
        else
            h.frame();
    }
    return player.finished() ? player.exitCode() : 0;
}

}  // namespace engine
