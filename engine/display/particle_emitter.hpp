#pragma once
// A particle emitter: from start() it emits particles of one type at its own position for a
// while, and every particle then lives on its own: it flies off in its direction, turns,
// fades and grows or shrinks, and is removed when its life is over or it has left the screen.
// Particles stay where they were emitted in the emitter's parent, so moving the emitter (with
// a tween) leaves a trail. The emitter updates itself once a frame through the Timers (the
// frame loop steps them), only while it has something to do.
//
//   EmitterOptions o{.particle = {.image = "assets/particles/flare.png", .lifeTime = 800},
//                    .emissionRate = 20, .duration = 1000};
//   auto* flash = group.add<ParticleEmitter>(res, timers, random, o);
//   flash->start();

#include <cstddef>
#include <filesystem>
#include <memory>
#include <vector>

#include "engine/core/timers.hpp"
#include "engine/display/bitmap.hpp"
#include "engine/display/display_object.hpp"
#include "engine/display/renderer.hpp"

namespace engine {

class Random;
class Resources;

/// One kind of particle. Times in milliseconds, angles in degrees (clockwise on screen, 0
/// pointing right), speeds per second.
struct ParticleType {
    /// The image, resource-relative; drawn at `width` x `height` content units at scale 1.
    std::filesystem::path image{};
    double width = 64, height = 64;
    /// A particle is removed this long after it was emitted.
    double lifeTime = 1000;
    BlendMode blend = BlendMode::add;

    /// Speed in content units per second, plus or minus a random part up to the variation.
    double velocity = 0, velocityVariation = 0;
    /// The direction of flight: `direction` plus a random spread of `directionVariation`
    /// around it (360: any direction).
    double direction = 0, directionVariation = 360;
    /// The start rotation is random between 0 and `rotationVariation`; it then turns at
    /// `rotationSpeed` degrees per second.
    double rotationVariation = 360, rotationSpeed = 0;

    /// Opacity starts at `alphaStart` and, until `fadeOutDelay` after emission, rises at
    /// `fadeInSpeed` a second up to 1; from then on it changes by `fadeOutSpeed` a second
    /// (negative fades). It stays within 0..1.
    double alphaStart = 1, fadeInSpeed = 0, fadeOutSpeed = 0, fadeOutDelay = 0;
    /// Scale starts at `scaleStart` (plus or minus up to `scaleVariation`) and grows at
    /// `scaleInSpeed` a second (up to `scaleMax` when that is above 0); from `scaleOutDelay`
    /// after emission it changes by `scaleOutSpeed` a second instead (negative shrinks). It
    /// never goes below 0.
    double scaleStart = 1, scaleVariation = 0, scaleInSpeed = 0, scaleMax = 0;
    double scaleOutSpeed = 0, scaleOutDelay = 0;
    /// Removes a particle as soon as it lies wholly outside the screen.
    bool killOutsideScreen = true;
};

struct EmitterOptions {
    ParticleType particle{};
    /// Particles per second, spread evenly (the first at start()).
    double emissionRate = 10;
    /// How long start() emits, in milliseconds.
    double duration = 1000;
    /// Emit on after `duration` until stop() (the game's emitters do not loop).
    bool loop = false;
    /// The visible screen in content units, for killOutsideScreen.
    Bounds screen{0, 0, 320, 480};
};

class ParticleEmitter : public DisplayObject {
public:
    /// The emitter keeps references to `res`, `timers` and `random`, which must outlive it.
    ParticleEmitter(Resources& res, Timers& timers, Random& random, EmitterOptions options);
    ~ParticleEmitter() override;

    /// Starts emitting now, at the emitter's position of each frame; a running emission
    /// starts over. The first particle appears at once.
    void start();
    /// Stops emitting; particles already out live on.
    void stop();
    /// Stops emitting and removes every particle.
    void clear();

    bool emitting() const { return emitting_; }
    /// Particles alive now.
    size_t liveCount() const { return particles_.size(); }
    /// Particles emitted since the last start().
    size_t emittedCount() const { return emitted_; }
    /// True while the emitter has a frame timer (emitting, or particles alive).
    bool running() const { return frameTimer_.active(); }

    EmitterOptions& options() { return options_; }
    const EmitterOptions& options() const { return options_; }

    /// A live particle as it stands at the last frame, in the emitter's parent's space.
    struct Particle {
        double x = 0, y = 0, rotation = 0, alpha = 1, scale = 1;
        double age = 0;  ///< milliseconds since emission
        // Where and how it began.
        double x0 = 0, y0 = 0, vx = 0, vy = 0, rotation0 = 0, scale0 = 1;
    };
    const std::vector<Particle>& particles() const { return particles_; }

protected:
    void draw(Renderer& r, const Affine& world, double opacity) override;
    bool hitTest(Point) const override { return false; }

private:
    void frame(int64_t nowMs);
    void spawn(double ageMs);
    void advance(Particle& p) const;
    bool offScreen(const Particle& p) const;
    void ensureTimer();

    Timers& timers_;
    Random& random_;
    EmitterOptions options_;
    std::shared_ptr<const Bitmap> image_;
    std::vector<Particle> particles_;
    TimerHandle frameTimer_;
    bool emitting_ = false;
    int64_t startMs_ = 0;
    int64_t lastMs_ = 0;
    size_t emitted_ = 0;
};

}  // namespace engine
