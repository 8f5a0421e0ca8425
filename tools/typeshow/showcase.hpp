#pragma once
// A review stage for the bitmap fonts and the row-complete particles, laid out like the
// round: the score in Digital_45 on its panel, a card row of Scada_17 numbers, a ball number
// in Scada_50, every font's characters, and the flash sweeping along the row. Used by the
// typeshow tool (screenshots) and by its screenshot test.

#include <algorithm>
#include <memory>
#include <string>
#include <vector>

#include "engine/app/platform.hpp"
#include "engine/core/tween.hpp"
#include "engine/display/bitmap_fonts.hpp"
#include "engine/display/bitmap_text.hpp"
#include "engine/display/group.hpp"
#include "engine/display/particle_emitter.hpp"
#include "engine/display/rect.hpp"

namespace typeshow {

/// Where the showcase puts things, for the screenshot test.
constexpr double kScoreY = 40;
constexpr double kRowY = 150;
constexpr double kBallY = 300;
constexpr double kChartY = 352;

struct Showcase {
    explicit Showcase(engine::Platform& p) : fonts(p.resources()) {}
    engine::BitmapFonts fonts;
    engine::ParticleEmitter* flash = nullptr;
};

/// A row-complete flash for the showcase: the round's flares, shrinking from 400 ms and
/// drifting slower (the round builds its own in GameScreen::buildEmitter).
inline engine::EmitterOptions rowFlash(const engine::Metrics& m) {
    engine::EmitterOptions o;
    o.particle.image = "assets/particles/flare.png";
    o.particle.width = o.particle.height = 64;
    o.particle.lifeTime = 800;
    o.particle.velocity = 40;
    o.particle.velocityVariation = 20;
    o.particle.fadeInSpeed = 1;
    o.particle.fadeOutSpeed = -1;
    o.particle.scaleStart = 2;
    o.particle.scaleInSpeed = 0.5;
    o.particle.scaleOutSpeed = -1;
    o.particle.scaleOutDelay = 400;
    o.emissionRate = 20;
    o.duration = 1000;
    o.screen = {m.leftX, m.topY, m.rightX, m.bottomY};
    return o;
}

/// Builds the stage and starts the flash; what it answers must live as long as the stage.
inline std::shared_ptr<Showcase> buildShowcase(engine::Platform& p) {
    using namespace engine;
    auto show = std::make_shared<Showcase>(p);
    for (const char* name : {"Scada_17", "Scada_50", "Digital_45"}) {
        show->fonts.registerFont(name, std::string("assets/bitmapfonts/") + name + ".fnt");
    }
    p.stage().background = {0x3b, 0x1e, 0x6e, 255};
    Group& g = p.sceneLayer();

    // The score panel.
    auto* panel = g.add<Rect>(160, 34);
    panel->setFillColor({0x2a, 0x14, 0x50, 220});
    panel->x = 160;
    panel->y = kScoreY;
    auto* score = g.add<BitmapText>(show->fonts.find("Digital_45"), "1,234,567");
    score->xScale = score->yScale = 0.5;
    score->x = 160;
    score->y = kScoreY;

    // A card row: cream cells with their numbers at 0.55.
    const double pitch = 320.0 / 9;
    const char* numbers[] = {"7", "19", "23", "38", "45", "52", "68", "71", "90"};
    for (int c = 0; c < 9; ++c) {
        auto* cell = g.add<Rect>(pitch - 3, pitch - 3);
        cell->setFillColor({0xff, 0xf4, 0xdc, 255});
        cell->x = 160 + (c - 4) * pitch;
        cell->y = kRowY;
        auto* n = g.add<BitmapText>(show->fonts.find("Scada_17"), numbers[c]);
        n->setColor({0x6b, 0x3f, 0xa0, 255});
        n->xScale = n->yScale = 0.55;
        n->x = cell->x;
        n->y = kRowY;
    }

    // The ball's number on its belly disc.
    auto* disc = g.add<Rect>(48, 48);
    disc->setFillColor(colors::white);
    disc->x = 160;
    disc->y = kBallY;
    auto* ball = g.add<BitmapText>(show->fonts.find("Scada_50"), "42");
    ball->setColor({0x2a, 0x14, 0x50, 255});
    ball->xScale = ball->yScale = 0.5;
    ball->x = 160;
    ball->y = kBallY;

    // Every font's characters, small, for review.
    const char* sets[] = {"Scada_17", "Scada_50", "Digital_45"};
    const char* lines[] = {"0123456789,:x+.-", "ABCDEFGHIJKLMNOPQRSTUVWXYZ", "abcdefghijklmnopqrstuvwxyz"};
    double y = kChartY;
    for (const char* set : sets) {
        for (const char* line : lines) {
            auto* t = g.add<BitmapText>(show->fonts.find(set), line);
            if (t->width() <= 0) continue;
            // Nine lines in the space below the ball, none wider than the screen.
            const double s = std::min(13.0 / t->height(), 300.0 / t->width());
            t->xScale = t->yScale = s;
            t->x = 160;
            t->y = y;
            y += 14;
        }
    }

    // The flash: from 30 beyond the left edge to 30 beyond the right over 500 ms.
    const Metrics& m = p.metrics();
    show->flash = g.add<ParticleEmitter>(p.resources(), p.timers(), p.random(), rowFlash(m));
    show->flash->x = m.leftX - 30;
    show->flash->y = kRowY;
    tween::to(show->flash, {.x = m.rightX + 30}, {.time = 500});
    show->flash->start();
    return show;
}

}  // namespace typeshow
