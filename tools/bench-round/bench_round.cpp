// bench_round: CPU milliseconds per frame of the round screen mid-play, with the software
// renderer at 1x (320 x 480), 2x (640 x 960) and 4x (1280 x 1920). The whole game runs
// headless (start-up, the home screen's turning fans, a round at level 5 so every cell holds
// a figure); during the timed frames a ball is answered every 750 ms and a row's particles
// sweep across every second, so the frame always has balls moving and flares alive. Each
// frame is the platform's whole frame: timers, tweens, the scene, and drawing the stage.
//
//   bench_round [--frames N] [--parts] [--scale F] [--home]
//     --parts: also the drawing without each big part; --scale F: only that factor (1, 2 or 4),
//     for a profiler; --home: the idle home screen instead (the fans turning, nothing touched):
//     the drawing of each frame, and of each frame that differs from the one before


#include <time.h>

#include <algorithm>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <optional>
#include <string>
#include <vector>

#include "engine/app/platform.hpp"
#include "engine/core/log.hpp"
#include "engine/display/image.hpp"
#include "engine/display/particle_emitter.hpp"
#include "game/game.hpp"
#include "tools/round-tour/roundPlayer.hpp"

namespace {

double cpuMs() {
    timespec ts{};
    clock_gettime(CLOCK_PROCESS_CPUTIME_ID, &ts);
    return ts.tv_sec * 1000.0 + ts.tv_nsec / 1e6;
}

/// What to leave out of the drawing, to see what each part costs.
struct Leave {
    bool fans = false, particles = false, board = false;
    const char* label = "everything";
};

struct Figures {
    double frameMs = 0, drawMs = 0;
    size_t particles = 0;
    int drawn = 0;  // frames that were drawn (the others showed what was already there)
    bool ok = false;
};

// The 320 x 480 phone with `factor` pixels a content unit.
std::optional<engine::DeviceProfile> phoneAt(int factor) {
    auto device = roundtools::deviceNamed("phone-320x480");
    if (device) {
        device->screen.width = 320 * factor;
        device->screen.height = 480 * factor;
    }
    return device;
}

Figures runHome(int factor, int frames) {
    Figures out;
    auto device = phoneAt(factor);
    if (!device) return out;
    roundtools::RoundPlayer p(*device);
    if (!p.toHome()) return out;
    auto& platform = p.platform();
    auto& clock = *platform.virtualClock();
    // Past the home screen's entrance: only the fans and the clocks move.
    p.runUntil([] { return false; }, 3000);
    double drawTotal = 0;
    const double start = cpuMs();
    const int64_t virtualStart = clock.millis();
    for (int f = 1; f <= frames; ++f) {
        clock.advance(virtualStart + static_cast<int64_t>(f) * 1000 / 60 - clock.millis());
        platform.frame(false);
        const double d0 = cpuMs();
        if (platform.render()) ++out.drawn;
        drawTotal += cpuMs() - d0;
    }
    out.frameMs = (cpuMs() - start) / frames;
    out.drawMs = drawTotal / frames;
    out.ok = true;
    return out;
}

Figures run(int factor, int frames, Leave leave = {}) {
    Figures out;
    auto device = phoneAt(factor);
    if (!device) return out;
    roundtools::RoundPlayer p(*device);
    if (!p.toHome()) return out;
    p.enterRound({.level = 5});
    p.runUntil([&] { return p.platform().scenes().overlay() == nullptr && p.round().ballOnDisplay(); }, 4000);
    if (!p.waitForBall()) return out;

    auto emitters = p.headless().findNamed("MyEmitter");
    auto* emitter = emitters.empty() ? nullptr : dynamic_cast<engine::ParticleEmitter*>(emitters[0].object);
    const auto& layout = p.screen().layout();
    auto& platform = p.platform();
    auto& clock = *platform.virtualClock();
    // A finger on the right button, down in one frame and up in the next, as a player's tap.
    engine::Point lifted{-1, -1};
    auto answer = [&] {
        const auto& r = p.round();
        if (!r.acceptsAnswers()) return;
        const bool tick = r.ballType() == game::BallType::eExtraTime ||
                          (r.ballType() == game::BallType::eNumber && r.card().isOnCard(r.ballValue()));
        const engine::Point at = tick ? layout.tick : layout.cross;
        platform.touch(engine::TouchPhase::began, at.x, at.y);
        lifted = at;
    };
    auto sweep = [&](int row) {
        if (!emitter) return;
        emitter->cancelTweens();
        emitter->x = layout.screen.leftX - 30;
        emitter->y = layout.cell(row, 0).y;
        engine::tween::to(emitter, {.x = layout.screen.rightX + 30}, {.time = 500});
        emitter->start();
    };
    if (leave.fans)
        for (int i = 0; i < 2; ++i)
            if (auto* fan = p.game().fan(i)) fan->isVisible = false;
    if (leave.particles && emitter) emitter->isVisible = false;
    if (leave.board)
        for (auto& b : p.headless().findNamed("board")) b.object->isVisible = false;
    // Warm up: texts rasterised, images loaded, the first flares out.
    sweep(0);
    for (int f = 0; f < 30; ++f) {
        clock.advance(1000 / 60);
        platform.frame(true);
    }

    double drawTotal = 0;
    const double start = cpuMs();
    int64_t virtualStart = clock.millis();
    for (int f = 1; f <= frames; ++f) {
        const int64_t target = virtualStart + static_cast<int64_t>(f) * 1000 / 60;
        clock.advance(target - clock.millis());
        if (lifted.x >= 0) {
            platform.touch(engine::TouchPhase::ended, lifted.x, lifted.y);
            lifted = {-1, -1};
        }
        if (f % 45 == 0) answer();
        if (f % 60 == 0) sweep((f / 60) % 3);
        platform.frame(false);
        const double d0 = cpuMs();
        platform.render();
        drawTotal += cpuMs() - d0;
        if (emitter) out.particles = std::max(out.particles, emitter->liveCount());
    }
    const double total = cpuMs() - start;
    out.frameMs = total / frames;
    out.drawMs = drawTotal / frames;
    out.ok = true;
    return out;
}

}  // namespace

int main(int argc, char** argv) {
    int frames = 600;
    bool parts = false, home = false;
    std::vector<int> factors{1, 2, 4};
    for (int i = 1; i < argc; ++i) {
        if (std::strcmp(argv[i], "--frames") == 0 && i + 1 < argc) frames = std::max(1, std::atoi(argv[++i]));
        if (std::strcmp(argv[i], "--parts") == 0) parts = true;
        if (std::strcmp(argv[i], "--home") == 0) home = true;
        if (std::strcmp(argv[i], "--scale") == 0 && i + 1 < argc) factors = {std::clamp(std::atoi(argv[++i]), 1, 4)};
    }
    std::vector<std::string> lines;
    if (home) {
        engine::log("Idle home screen, the fans turning; " + std::to_string(frames) +
                    " frames at 60 a second, software renderer");
        for (int factor : factors) {
            const Figures f = runHome(factor, frames);
            if (!f.ok) {
                engine::log(std::to_string(factor) + "x: the home screen could not be reached");
                continue;
            }
            char line[200];
            std::snprintf(line, sizeof line,
                          "%dx (%dx%d): %.3f ms CPU per frame (drawing %.3f ms); %d of %d frames drawn, %.2f ms each",
                          factor, 320 * factor, 480 * factor, f.frameMs, f.drawMs, f.drawn, frames,
                          f.drawn ? f.drawMs * frames / f.drawn : 0.0);
            engine::log(line);
        }
        return 0;
    }
    for (int factor : factors) {
        const Figures f = run(factor, frames);
        char line[200];
        if (!f.ok)
            std::snprintf(line, sizeof line, "%dx: the round could not be reached", factor);
        else
            std::snprintf(line, sizeof line,
                          "%dx (%dx%d): %.2f ms CPU per frame (drawing %.2f ms), up to %zu flares alive", factor,
                          320 * factor, 480 * factor, f.frameMs, f.drawMs, f.particles);
        lines.push_back(line);
    }
    if (parts) {
        const Leave leaves[] = {{.fans = true, .label = "without the fans"},
                                {.particles = true, .label = "without the flares"},
                                {.board = true, .label = "without the card"},
                                {.fans = true, .particles = true, .label = "without fans and flares"}};
        for (int factor : factors) {
            for (const Leave& l : leaves) {
                const Figures f = run(factor, frames, l);
                char line[200];
                std::snprintf(line, sizeof line, "%dx %s: drawing %.2f ms", factor, l.label, f.drawMs);
                lines.push_back(line);
            }
        }
    }
    engine::log("Round screen mid-play, level 5 (27 figures), turning fans, balls and row flares; " +
                std::to_string(frames) + " frames, software renderer");
    for (const auto& l : lines) engine::log(l);
    return 0;
}
