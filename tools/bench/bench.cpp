// Draws a stage of 200 images, 20 texts and two large images turning in opposite directions
// (a background fan of 570 x 570 scaled by 1.2) for 600 frames with the software renderer at
// 1x, 2x and 4x, and prints the CPU milliseconds per frame. With --sdl it also times SDL's own
// software RenderCopyEx drawing just the two fans, for comparison; with --parts, each part of
// the stage alone (each figure includes clearing the output).
//
//   build/release/tools/bench/bench [--frames N] [--sdl] [--parts]

#include <SDL.h>

#include <cmath>
#include <cstdio>
#include <cstring>
#include <ctime>
#include <string>

#include "engine/core/log.hpp"
#include "engine/core/random.hpp"
#include "engine/display/image.hpp"
#include "engine/display/resources.hpp"
#include "engine/display/soft_renderer.hpp"
#include "engine/display/stage.hpp"
#include "engine/display/text.hpp"

using namespace engine;

namespace {

// Counts the CPU time of the whole process, all its threads together, so time spent waiting for
// other programs is left out. Only the difference of two readings means anything.
double cpuMs() {
    timespec ts{};
    clock_gettime(CLOCK_PROCESS_CPUTIME_ID, &ts);
    return ts.tv_sec * 1000.0 + ts.tv_nsec / 1e6;
}

// A fan of 16 lighter rays on transparent, like the game's background.
std::shared_ptr<Bitmap> fan(int px) {
    auto b = std::make_shared<Bitmap>(px, px);
    double c = px / 2.0;
    for (int y = 0; y < px; ++y) {
        uint32_t* row = b->row(y);
        for (int x = 0; x < px; ++x) {
            // The 0.5 samples each pixel at its centre, which keeps the pattern symmetric about
            // `c`.
            double a = std::atan2(y + 0.5 - c, x + 0.5 - c);
            // atan2 answers -pi to pi and fmod keeps the sign of its argument, so a full turn is
            // added first. The period is 22.5 degrees and its first half is lit: 30 degrees leaves
            // 7.5 and is a ray, 40 leaves 17.5 and is a gap.
            bool ray = std::fmod(a + 2 * M_PI, 2 * M_PI / 16) < M_PI / 16;
            double r = std::hypot(x + 0.5 - c, y + 0.5 - c) / c;
            row[x] = ray && r < 1 ? Bitmap::pack({150, 110, 230, 70}) : 0;
        }
    }
    b->markChanged();
    return b;
}

// A round ball with a soft edge.
std::shared_ptr<Bitmap> ball(int px, Color col) {
    auto b = std::make_shared<Bitmap>(px, px);
    double c = px / 2.0;
    for (int y = 0; y < px; ++y)
        for (int x = 0; x < px; ++x) {
            double d = std::hypot(x + 0.5 - c, y + 0.5 - c);
            // Opacity falls from 1 to 0 over the last pixel of the radius: with `px` 32 the radius
            // is 16, and a pixel centre 15.5 away gets 0.5, stored as 127.
            double a = std::clamp(c - d, 0.0, 1.0);
            Color k = col;
            k.a = static_cast<uint8_t>(a * 255);
            b->row(y)[x] = Bitmap::pack(k);
        }
    b->markChanged();
    return b;
}

// Chooses what the stage holds. With all three off a frame only clears the output, which gives the
// base cost within the other figures.
struct Parts {
    bool fans = true, images = true, texts = true;
};

// Answers the mean CPU milliseconds per frame. Building the stage and the first draw happen before
// the clock is read, so they don't count.
double runStage(int factor, int frames, Parts parts = {}) {
    const int w = 320 * factor, h = 480 * factor;
    SoftRenderer r(w, h);
    // Positions and sizes below stay in 320 x 480 units at every factor; only the bitmaps are made
    // larger to match the output.
    r.setView(Affine::scale(factor, factor));
    Resources res(".", factor);
    Stage stage;
    stage.background = {58, 24, 110, 255};
    auto fanBitmap = fan(570 * factor);
    Image* fans[2];
    for (int i = 0; i < (parts.fans ? 2 : 0); ++i) {
        fans[i] = stage.root().add<Image>(fanBitmap, 570, 570);
        fans[i]->x = 160;
        fans[i]->y = 240;
        fans[i]->xScale = fans[i]->yScale = 1.2;
        // Frame 600 falls at 10000 ms, so a default run covers the first twelfth of this tween and
        // it never ends while being timed.
        tween::to(fans[i], {.rotation = i == 0 ? 360.0 : -360.0}, {.time = 120000});
    }
    Random rnd;
    // The fixed seed repeats the same layout on each run. Images and texts draw from one sequence,
    // so leaving the images out moves the texts.
    rnd.seed(7);
    auto balls = ball(32 * factor, {240, 200, 60, 255});
    for (int i = 0; i < (parts.images ? 200 : 0); ++i) {
        auto* b = stage.root().add<Image>(balls, 32, 32);
        b->x = rnd.R(0, 320);
        b->y = rnd.R(0, 480);
    }
    for (int i = 0; i < (parts.texts ? 20 : 0); ++i) {
        auto* t = stage.root().add<Text>(res, TextOptions{.text = "Score " + std::to_string(1000 * i + 345), .fontSize = 18});
        t->x = rnd.R(40, 280);
        t->y = rnd.R(20, 460);
    }
    stage.draw(r);  // rasterise texts before timing
    double start = cpuMs();
    for (int f = 1; f <= frames; ++f) {
        // Time is worked out from the frame number, not summed, so rounding never builds up:
        // frames 1, 2 and 3 fall at 16, 33 and 50 ms, and frame 60 at exactly 1000.
        stage.tweens().update(f * 1000 / 60);
        stage.draw(r);
    }
    return (cpuMs() - start) / frames;
}

// SDL's software renderer drawing only the two turning fans with RenderCopyEx.
double runSdlFans(int factor, int frames) {
    const int w = 320 * factor, h = 480 * factor;
    SDL_Surface* target = SDL_CreateRGBSurfaceWithFormat(0, w, h, 32, SDL_PIXELFORMAT_ARGB8888);
    SDL_Renderer* rr = SDL_CreateSoftwareRenderer(target);
    auto fb = fan(570 * factor);
    // The surface borrows the bitmap's pixels instead of copying them, so `fb` must outlive `fs`.
    SDL_Surface* fs = SDL_CreateRGBSurfaceWithFormatFrom(fb->data(), fb->width(), fb->height(), 32, fb->width() * 4,
                                                         SDL_PIXELFORMAT_ARGB8888);
    SDL_Texture* tex = SDL_CreateTextureFromSurface(rr, fs);
    SDL_SetTextureBlendMode(tex, SDL_BLENDMODE_BLEND);
    double size = 570 * 1.2 * factor;
    // Centred like the stage's fans: at 1x the size is 684, so the corner lies at (-182, -102) and
    // the middle at (160, 240).
    SDL_FRect dst{static_cast<float>(w / 2.0 - size / 2), static_cast<float>(h / 2.0 - size / 2), static_cast<float>(size),
                  static_cast<float>(size)};
    double start = cpuMs();
    for (int f = 1; f <= frames; ++f) {
        // Uses the same frame times as `runStage`; frame 60 is at 1000 ms and gives 3 degrees.
        double angle = 360.0 * (f * 1000 / 60) / 120000.0;
        SDL_SetRenderDrawColor(rr, 58, 24, 110, 255);
        SDL_RenderClear(rr);
        SDL_RenderCopyExF(rr, tex, nullptr, &dst, angle, nullptr, SDL_FLIP_NONE);
        SDL_RenderCopyExF(rr, tex, nullptr, &dst, -angle, nullptr, SDL_FLIP_NONE);
        // SDL may queue the draws until now; presenting inside the loop makes their cost part of
        // the measured time.
        SDL_RenderPresent(rr);
    }
    double ms = (cpuMs() - start) / frames;
    // The texture goes before the renderer that made it, and the target last because the renderer
    // draws into it.
    SDL_DestroyTexture(tex);
    SDL_FreeSurface(fs);
    SDL_DestroyRenderer(rr);
    SDL_FreeSurface(target);
    return ms;
}

}  // namespace

int main(int argc, char** argv) {
    int frames = 600;
    bool sdl = false, parts = false;
    for (int i = 1; i < argc; ++i) {
        // The count is a divisor later, so it is held to at least 1; text that is not a number
        // reads as 0 and becomes 1.
        if (std::strcmp(argv[i], "--frames") == 0 && i + 1 < argc) frames = std::max(1, std::atoi(argv[++i]));
        else if (std::strcmp(argv[i], "--sdl") == 0) sdl = true;
        else if (std::strcmp(argv[i], "--parts") == 0) parts = true;
    }
    log("Stage: 200 images, 20 texts, two 570x570 fans at 1.2 turning; " + std::to_string(frames) +
        " frames, software renderer");
    for (int factor : {1, 2, 4}) {
        char line[160];
        std::snprintf(line, sizeof line, "%dx (%dx%d): %.2f ms CPU per frame", factor, 320 * factor, 480 * factor,
                      runStage(factor, frames));
        log(line);
    }
    if (parts) {
        for (int factor : {1, 2, 4}) {
            char line[200];
            // The compiler may run these four calls in any order. Each builds its own renderer and
            // stage, so the figures still land in their places.
            std::snprintf(line, sizeof line, "%dx parts: clear %.2f, fans %.2f, images %.2f, texts %.2f ms", factor,
                          runStage(factor, frames, {false, false, false}), runStage(factor, frames, {true, false, false}),
                          runStage(factor, frames, {false, true, false}), runStage(factor, frames, {false, false, true}));
            log(line);
        }
    }
    if (sdl) {
        for (int factor : {1, 2, 4}) {
            char line[160];
            // The result is a mean per frame, so it can be set beside the stage's figures even
            // though at most 120 frames are drawn.
            std::snprintf(line, sizeof line, "SDL RenderCopyEx, fans only, %dx: %.2f ms CPU per frame", factor,
                          runSdlFans(factor, std::min(frames, 120)));
            log(line);
        }
    }
    return 0;
}
