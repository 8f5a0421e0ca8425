/*
 * Runs a particle simulation from one repeating timer and draws the result. start() resets the
 * emission clock (startMs_, lastMs_, emitted_) and calls frame() directly; after that the timer
 * calls it. frame() ages the live particles, recomputes them with advance(), drops the finished
 * ones, spawns those now due and then keeps or cancels the timer. Since advance() derives
 * everything from age and the values fixed in spawn(), a particle spawned late is simply placed
 * further along its path.
 */
#include "engine/display/particle_emitter.hpp"

#include <algorithm>
#include <cmath>

#include "engine/core/random.hpp"
#include "engine/display/group.hpp"
#include "engine/display/resources.hpp"

namespace engine {

namespace {
constexpr double kPi = 3.14159265358979323846;
}

ParticleEmitter::ParticleEmitter(Resources& res, Timers& timers, Random& random, EmitterOptions options)
    : timers_(timers), random_(random), options_(std::move(options)) {
    // Without an image the emitter still runs its whole course, and draw() alone skips the work.
    if (auto img = res.image(options_.particle.image)) image_ = img->bitmap;
}

// The timer's callback holds `this`, so it must not outlive the emitter.
ParticleEmitter::~ParticleEmitter() { frameTimer_.cancel(); }

void ParticleEmitter::start() {
    // A rate of 0 or less leaves emitting_ false, so frame() skips the division by the rate.
    emitting_ = options_.emissionRate > 0;
    // Setting both clocks to now gives the frame() call below a dt of 0 and makes particle 0 due
    // at once, with age 0.
    startMs_ = lastMs_ = timers_.now();
    emitted_ = 0;
    frame(startMs_);
}

void ParticleEmitter::stop() { emitting_ = false; }

void ParticleEmitter::clear() {
    emitting_ = false;
    particles_.clear();
    frameTimer_.cancel();
}

void ParticleEmitter::ensureTimer() {
    // frame() asks for the timer on every pass that leaves work to do; this check keeps it to a
    // single one.
    if (frameTimer_.active()) return;
    // 1 ms: a repeating timer fires at most once per frame, so this is "every frame".
    frameTimer_ = timers_.every(1, [this] { frame(timers_.now()); });
}

void ParticleEmitter::frame(int64_t nowMs) {
    const double dt = static_cast<double>(nowMs - lastMs_);
    lastMs_ = nowMs;
    const ParticleType& type = options_.particle;

    for (Particle& p : particles_) p.age += dt;
    for (Particle& p : particles_) advance(p);
    // Must follow advance(): offScreen() reads the position and scale it has just computed.
    std::erase_if(particles_, [&](const Particle& p) {
        return p.age >= type.lifeTime || (type.killOutsideScreen && offScreen(p));
    });

    // Emission is tied to the clock, not to frames: every particle that fell due since the
    // last frame comes out now, already as old as it should be.
    if (emitting_) {
        const double interval = 1000.0 / options_.emissionRate;
        for (;;) {
            // Worked out from the count rather than added up, so rounding does not build up. At 20
            // a second the interval is 50 ms: a frame 120 ms after start() with two particles out
            // (0 and 50) spawns the one due at 100 with age 20, then stops at 150.
            const double due = static_cast<double>(startMs_) + static_cast<double>(emitted_) * interval;
            // The end is exclusive and tested before the clock: with a duration of 1000 and an
            // interval of 50 the last particle is due at 950, and emitting_ drops in that same
            // frame because 1000 is already over.
            const bool over = !options_.loop && due >= static_cast<double>(startMs_) + options_.duration;
            if (over) {
                emitting_ = false;
                break;
            }
            if (due > static_cast<double>(nowMs)) break;
            spawn(static_cast<double>(nowMs) - due);
            ++emitted_;
        }
    }

    if (emitting_ || !particles_.empty()) {
        ensureTimer();
    } else {
        frameTimer_.cancel();  // nothing to do: cost nothing until the next start()
    }
}

void ParticleEmitter::spawn(double ageMs) {
    const ParticleType& type = options_.particle;
    auto spread = [this](double v) { return (2.0 * random_.uniform() - 1.0) * v; };
    // directionVariation is the full width of the fan, while spread() goes that far to both sides:
    // a direction of 0 with variation 90 gives -45 to 45 degrees, a velocity of 100 with variation
    // 20 gives 80 to 120.
    const double heading = (type.direction + (random_.uniform() - 0.5) * type.directionVariation) * kPi / 180.0;
    const double speed = type.velocity + spread(type.velocityVariation);
    Particle p;
    p.x0 = x;
    p.y0 = y;
    p.vx = std::cos(heading) * speed;
    p.vy = std::sin(heading) * speed;
    p.rotation0 = random_.uniform() * type.rotationVariation;
    p.scale0 = type.scaleStart + spread(type.scaleVariation);
    p.age = ageMs;
    advance(p);
    // After a long frame a particle may be past its life before it is ever seen; it is not stored,
    // but frame() still counts it in emitted_.
    if (p.age < type.lifeTime && !(type.killOutsideScreen && offScreen(p))) particles_.push_back(p);
}

// Every property is a function of age, so a particle looks the same at a given age however
// the frames fell.
void ParticleEmitter::advance(Particle& p) const {
    const ParticleType& type = options_.particle;
    const double t = p.age / 1000.0;
    p.x = p.x0 + p.vx * t;
    p.y = p.y0 + p.vy * t;
    p.rotation = p.rotation0 + type.rotationSpeed * t;

    const double fadeFrom = type.fadeOutDelay / 1000.0;
    // Rising stops at fadeOutDelay and fading counts from there. With alphaStart 0, fadeInSpeed 2,
    // a delay of 500 ms and fadeOutSpeed -1, alpha is 0.5 at 250 ms, 1 at 500 ms and 0.5 again at
    // 1000 ms.
    const double inTime = std::min(t, fadeFrom);
    double a = type.alphaStart + std::max(0.0, type.fadeInSpeed) * inTime;
    // Capped before the fade, so surplus fade-in does not postpone it. An alphaStart above 1 is
    // kept and does: 1.5 fading at -1 a second shows as fully opaque for the first half second.
    a = std::min(a, std::max(1.0, type.alphaStart));
    if (t > fadeFrom) a += type.fadeOutSpeed * (t - fadeFrom);
    p.alpha = std::clamp(a, 0.0, 1.0);

    const double shrinkFrom = type.scaleOutDelay / 1000.0;
    double s = p.scale0 + type.scaleInSpeed * std::min(t, shrinkFrom);
    // The cap bounds only the growing phase; scaleOutSpeed is applied after it.
    if (type.scaleMax > 0) s = std::min(s, type.scaleMax);
    if (t > shrinkFrom) s += type.scaleOutSpeed * (t - shrinkFrom);
    p.scale = std::max(0.0, s);
}

bool ParticleEmitter::offScreen(const Particle& p) const {
    const Affine toContent = parent() ? parent()->contentTransform() : Affine{};
    const Point c = toContent.apply({p.x, p.y});
    // The particle's reach from its centre, turned any way, in content units.
    const double reach = 0.5 * std::hypot(options_.particle.width, options_.particle.height) * p.scale *
                         std::max(toContent.scaleX(), toContent.scaleY());
    const Bounds& s = options_.screen;
    // Off screen means the circle around the particle has cleared an edge. A 64 x 64 particle at
    // scale 1 reaches about 45 units, so against a left edge at 0 it goes at x = -50 but stays at
    // x = -40.
    return c.x + reach < s.xMin || c.x - reach > s.xMax || c.y + reach < s.yMin || c.y - reach > s.yMax;
}

void ParticleEmitter::draw(Renderer& r, const Affine& world, double opacity) {
    if (!image_ || particles_.empty()) return;
    // Particles live in the parent's space: undo the emitter's own placement.
    const auto local = localTransform().inverse();
    // A placement that cannot be undone, such as a scale of 0, draws nothing.
    if (!local) return;
    const Affine parentWorld = world * *local;
    const ParticleType& type = options_.particle;
    DrawStyle style;
    style.blend = type.blend;
    style.smooth = true;
    for (const Particle& p : particles_) {
        if (p.alpha <= 0 || p.scale <= 0) continue;
        style.alpha = opacity * p.alpha;
        // Applied from right to left: the image is centred on the origin, scaled and turned about
        // that centre, then moved to the particle's position.
        const Affine place = parentWorld * Affine::translate(p.x, p.y) * Affine::rotate(p.rotation) *
                             Affine::scale(p.scale, p.scale) *
                             Affine::translate(-type.width / 2, -type.height / 2);
        r.drawBitmap(*image_, place, type.width, type.height, style);
    }
}

}  // namespace engine
