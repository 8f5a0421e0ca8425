#include "engine/display/particle_emitter.hpp"

#include <gtest/gtest.h>
#include <unistd.h>

#include <filesystem>
#include <memory>

#include "engine/core/random.hpp"
#include "engine/core/timers.hpp"
#include "engine/core/tween.hpp"
#include "engine/display/resources.hpp"
#include "engine/display/soft_renderer.hpp"
#include "engine/display/stage.hpp"

using namespace engine;
namespace fs = std::filesystem;

namespace {

// A resource folder with a small flat flare image of the given grey.
struct Flare {
    fs::path root = fs::temp_directory_path() /
                    ("quillow-particles-" + std::to_string(::getpid()) + "-" +
                     ::testing::UnitTest::GetInstance()->current_test_info()->name());
    explicit Flare(uint8_t grey = 255) {
        fs::create_directories(root / "assets/particles");
        Bitmap b(8, 8);
        b.fill({grey, grey, grey, 255});
        EXPECT_TRUE(Resources::savePng(b, root / "assets/particles/flare.png"));
    }
    ~Flare() { fs::remove_all(root); }
};

// The row-complete flash of the round: 20 a second for a second, flares living 800 ms that
// start opaque at scale 2, fade at -1 a second, grow at 0.5 and then shrink at -1.
EmitterOptions rowFlash() {
    EmitterOptions o;
    o.particle.image = "assets/particles/flare.png";
    o.particle.width = o.particle.height = 64;
    o.particle.lifeTime = 800;
    o.particle.alphaStart = 1;
    o.particle.fadeInSpeed = 1;
    o.particle.fadeOutSpeed = -1;
    o.particle.scaleStart = 2;
    o.particle.scaleInSpeed = 0.5;
    o.particle.scaleOutSpeed = -1;
    o.particle.scaleOutDelay = 400;
    o.emissionRate = 20;
    o.duration = 1000;
    return o;
}

struct Rig {
    Flare flare;
    Resources res{flare.root, 1};
    Timers timers{0};
    Random random;
    Stage stage;
    int64_t now = 0;

    explicit Rig(uint8_t grey = 255) : flare(grey) { random.seed(7); }
    ParticleEmitter* add(EmitterOptions o) {
        return stage.root().add<ParticleEmitter>(res, timers, random, std::move(o));
    }
    // Runs frames every `step` ms up to and including `until`, as the frame loop would.
    void runTo(int64_t until, int64_t step = 10) {
        while (now < until) {
            now = std::min(until, now + step);
            timers.update(now);
            stage.tweens().update(now);
        }
    }
};

TEST(ParticleEmitter, CountFollowsRateDurationAndLifeTime) {
    Rig rig;
    ParticleEmitter* e = rig.add(rowFlash());
    e->x = 160;
    e->y = 240;
    e->start();
    struct Step {
        int64_t at;
        size_t emitted, alive;
        bool emitting;
    } steps[] = {
        {0, 1, 1, true},       // the first flare comes at once
        {490, 10, 10, true},   //
        {790, 16, 16, true},   //
        {800, 17, 16, true},   // the first one's 800 ms are up
        {1000, 20, 15, false}, // a second at 20 a second: 20 flares, no 21st at 1000 ms
        {1740, 20, 1, false},  //
        {1750, 20, 0, false},  // the last, emitted at 950 ms, is gone
    };
    for (const Step& s : steps) {
        rig.runTo(s.at);
        SCOPED_TRACE(s.at);
        EXPECT_EQ(e->emittedCount(), s.emitted);
        EXPECT_EQ(e->liveCount(), s.alive);
        EXPECT_EQ(e->emitting(), s.emitting);
    }
    // Idle: no frame timer left running.
    EXPECT_FALSE(e->running());
    EXPECT_EQ(rig.timers.pending(), 0u);
}

TEST(ParticleEmitter, AParticleFadesGrowsShrinksAndDiesWithAge) {
    Rig rig;
    EmitterOptions o = rowFlash();
    o.emissionRate = 1;  // just the first flare
    ParticleEmitter* e = rig.add(o);
    e->start();
    struct Age {
        int64_t at;
        double alpha, scale;
    } ages[] = {{0, 1.0, 2.0}, {200, 0.8, 2.1}, {400, 0.6, 2.2}, {700, 0.3, 1.9}, {790, 0.21, 1.81}};
    for (const Age& a : ages) {
        rig.runTo(a.at);
        SCOPED_TRACE(a.at);
        ASSERT_EQ(e->liveCount(), 1u);
        EXPECT_NEAR(e->particles()[0].alpha, a.alpha, 1e-9);
        EXPECT_NEAR(e->particles()[0].scale, a.scale, 1e-9);
    }
    rig.runTo(800);
    EXPECT_EQ(e->liveCount(), 0u);
}

TEST(ParticleEmitter, FadeInRisesToOpaqueUntilTheFadeOutDelay) {
    Rig rig;
    EmitterOptions o = rowFlash();
    o.emissionRate = 1;
    o.particle.alphaStart = 0;
    o.particle.fadeInSpeed = 4;     // opaque after 250 ms
    o.particle.fadeOutDelay = 500;  // then fades from 500 ms
    ParticleEmitter* e = rig.add(o);
    e->start();
    for (auto [at, alpha] : {std::pair{100, 0.4}, {300, 1.0}, {500, 1.0}, {600, 0.9}}) {
        rig.runTo(at);
        EXPECT_NEAR(e->particles().at(0).alpha, alpha, 1e-9) << at;
    }
}

// Emission follows the clock, not the frames: the same seed gives the same particles at the
// same time whether frames come every 10 ms or every 33 ms.
TEST(ParticleEmitter, FrameRateDoesNotChangeTheOutcome) {
    EmitterOptions o = rowFlash();
    o.particle.velocity = 120;
    o.particle.velocityVariation = 40;
    Rig fast, slow;
    ParticleEmitter* a = fast.add(o);
    ParticleEmitter* b = slow.add(o);
    for (ParticleEmitter* e : {a, b}) {
        e->x = 100;
        e->y = 200;
        e->start();
    }
    fast.runTo(660, 10);
    slow.runTo(660, 33);
    ASSERT_EQ(a->liveCount(), b->liveCount());
    for (size_t i = 0; i < a->liveCount(); ++i) {
        EXPECT_NEAR(a->particles()[i].x, b->particles()[i].x, 1e-9);
        EXPECT_NEAR(a->particles()[i].y, b->particles()[i].y, 1e-9);
        EXPECT_NEAR(a->particles()[i].alpha, b->particles()[i].alpha, 1e-9);
    }
}

TEST(ParticleEmitter, ParticlesLeavingTheScreenAreRemoved) {
    struct Case {
        bool kill;
        Bounds screen;
        bool aliveAt40ms;
    } cases[] = {
        {true, {0, 0, 320, 480}, false},     // past x = 320 by more than its reach
        {false, {0, 0, 320, 480}, true},     // kept when not asked to go
        {true, {-40, 0, 360, 480}, true},    // a wider (letter-boxed) screen still shows it
    };
    for (const Case& c : cases) {
        Rig rig;
        EmitterOptions o = rowFlash();
        o.emissionRate = 1;
        o.particle.scaleStart = 1;
        o.particle.scaleInSpeed = o.particle.scaleOutSpeed = 0;
        o.particle.velocity = 2000;  // to the right, 2 units a millisecond
        o.particle.directionVariation = 0;
        o.particle.killOutsideScreen = c.kill;
        o.screen = c.screen;
        ParticleEmitter* e = rig.add(o);
        e->x = 300;
        e->y = 240;
        e->start();
        rig.runTo(30);
        EXPECT_EQ(e->liveCount(), 1u);  // x = 360, reach 45: still overlapping x = 320
        rig.runTo(40);
        EXPECT_EQ(e->liveCount(), c.aliveAt40ms ? 1u : 0u) << c.screen.xMax;
    }
}

// Tweening the emitter across the row leaves a trail: each flare stays where it came out.
TEST(ParticleEmitter, MovedByATweenLeavesParticlesWhereTheyWereEmitted) {
    Rig rig;
    ParticleEmitter* e = rig.add(rowFlash());
    e->x = -30;
    e->y = 100;
    tween::to(e, {.x = 350}, {.time = 500});
    e->start();
    rig.runTo(300);
    ASSERT_GE(e->liveCount(), 5u);
    std::vector<double> before;
    for (const auto& p : e->particles()) before.push_back(p.x);
    for (size_t i = 1; i < before.size(); ++i) EXPECT_GT(before[i], before[i - 1]);
    EXPECT_LT(before.front(), 0);
    EXPECT_GT(before.back(), 150);
    rig.runTo(500);
    for (size_t i = 0; i < before.size(); ++i) EXPECT_DOUBLE_EQ(e->particles()[i].x, before[i]);
    EXPECT_DOUBLE_EQ(e->x, 350);
}

TEST(ParticleEmitter, LoopStopClearAndRemoval) {
    Rig rig;
    EmitterOptions looping = rowFlash();
    looping.loop = true;
    ParticleEmitter* e = rig.add(looping);
    e->start();
    rig.runTo(2500);
    EXPECT_TRUE(e->emitting());
    EXPECT_EQ(e->emittedCount(), 51u);

    e->stop();
    const size_t alive = e->liveCount();
    rig.runTo(2510);
    EXPECT_EQ(e->emittedCount(), 51u);
    EXPECT_EQ(e->liveCount(), alive);  // stopping keeps the flares that are out

    e->clear();
    EXPECT_EQ(e->liveCount(), 0u);
    EXPECT_FALSE(e->running());

    e->start();  // starts over
    EXPECT_EQ(e->emittedCount(), 1u);
    EXPECT_TRUE(e->running());
    e->removeSelf();  // removing it stops its frame updates
    EXPECT_EQ(rig.timers.pending(), 0u);
    rig.runTo(2600);
}

// Additive blending: two flares on the same spot are twice as bright as one, and brighter
// than normal blending would draw them.
TEST(ParticleEmitter, DrawsWithAdditiveBlending) {
    for (BlendMode blend : {BlendMode::add, BlendMode::normal}) {
        Rig rig(100);
        rig.stage.background = colors::black;
        EmitterOptions o;
        o.particle.image = "assets/particles/flare.png";
        o.particle.width = o.particle.height = 20;
        o.particle.lifeTime = 1000;
        o.particle.rotationVariation = 0;
        o.particle.blend = blend;
        o.emissionRate = 1000;  // two flares in the first 2 ms
        o.duration = 2;
        ParticleEmitter* e = rig.add(o);
        e->x = 50;
        e->y = 50;
        e->start();
        rig.runTo(2, 1);
        ASSERT_EQ(e->liveCount(), 2u);
        SoftRenderer r(100, 100);
        rig.stage.draw(r);
        const auto shot = r.readPixels();
        const Color centre = shot->at(50, 50);
        EXPECT_EQ(shot->at(10, 10), colors::black);
        if (blend == BlendMode::add) {
            EXPECT_NEAR(centre.r, 200, 3);
        } else {
            EXPECT_NEAR(centre.r, 100, 3);
        }
    }
}

}  // namespace
