#pragma once
// Tweens of an object's x, y, xScale, yScale, rotation and alpha. A tween belongs to its
// target: destroying the target (or removing a display object) cancels it. The Tweens manager
// of the stage steps every tween once a frame with the frame's timestamp.
//
//   tween::to(panel, {.x = 0}, {.time = 500, .easing = ease::outExpo, .onComplete = done});

#include <cstdint>
#include <functional>
#include <memory>
#include <optional>
#include <vector>

#include "engine/core/easing.hpp"

namespace engine {

/// The properties a tween can move; an absent member is left alone.
struct TweenProps {
    std::optional<double> x{}, y{}, xScale{}, yScale{}, rotation{}, alpha{};
};

/// How a tween runs. Times in milliseconds.
struct TweenOptions {
    double time = 500;
    /// Waits this long before starting; the start values are read when the wait is over.
    double delay = 0;
    Easing easing = ease::linear;
    /// Values are changes relative to the start values instead of end values.
    bool delta = false;
    /// Called once, after the end values are set, from the frame loop. Not called on cancel.
    std::function<void()> onComplete{};
};

enum class TweenProperty { x, y, xScale, yScale, rotation, alpha };

class Tweens;
namespace detail {
struct TweenState;
}

/// Anything tweens can move. Display objects implement it.
class Tweenable {
public:
    Tweenable() = default;
    Tweenable(const Tweenable&) = delete;
    Tweenable& operator=(const Tweenable&) = delete;
    /// Cancels every tween of this target.
    virtual ~Tweenable();

    virtual double tweenGet(TweenProperty p) const = 0;
    virtual void tweenSet(TweenProperty p, double value) = 0;
    /// The manager that steps this target's tweens, or nullptr while it has none (a display
    /// object not yet on a stage); tweens made meanwhile wait and start once it has one.
    virtual Tweens* tweenHost() = 0;

    /// Cancels every tween of this target (running and waiting).
    void cancelTweens();
    /// Number of tweens of this target that are running or waiting.
    size_t tweenCount() const;

protected:
    /// Hands waiting tweens to the host; call when tweenHost() becomes non-null.
    void startWaitingTweens();

private:
    friend class Tweens;
    friend class TweenHandle;
    std::vector<std::weak_ptr<detail::TweenState>> tweens_;
    std::vector<std::shared_ptr<detail::TweenState>> waiting_;
};

/// Refers to one tween; copyable, non-owning, safe after the tween or its target is gone.
class TweenHandle {
public:
    TweenHandle() = default;
    /// Stops the tween where it is; its onComplete is not called.
    void cancel();
    /// True while the tween is waiting or running.
    bool active() const;

private:
    friend class Tweens;
    explicit TweenHandle(std::weak_ptr<detail::TweenState> s) : state_(std::move(s)) {}
    std::weak_ptr<detail::TweenState> state_;
};

/// Steps tweens. Owned by the stage; tween::to() finds it through the target.
class Tweens {
public:
    explicit Tweens(int64_t nowMs = 0) : now_(nowMs) {}
    ~Tweens();
    Tweens(const Tweens&) = delete;
    Tweens& operator=(const Tweens&) = delete;

    /// Starts a tween of `target` now (at the current frame time plus the delay).
    TweenHandle to(Tweenable& target, const TweenProps& props, TweenOptions options);
    /// Moves every running tween to frame time `nowMs`; then calls the completions of the
    /// tweens that finished, in order of creation. Tweens started by callbacks wait a frame.
    void update(int64_t nowMs);
    int64_t now() const { return now_; }
    /// Number of running or waiting tweens.
    size_t active() const;
    void cancelAll();

    /// Makes a tween that waits in `target` until it gets a host (used by tween::to for
    /// targets that are not on a stage yet).
    static TweenHandle waitIn(Tweenable& target, const TweenProps& props, TweenOptions options);

private:
    friend class Tweenable;
    void adopt(std::shared_ptr<detail::TweenState> s);
    std::vector<std::shared_ptr<detail::TweenState>> list_;
    int64_t now_;
    uint64_t nextSeq_ = 0;
};

namespace tween {
/// Tweens `target` from its current values to `props`. A null target gives an empty handle.
TweenHandle to(Tweenable* target, const TweenProps& props, TweenOptions options = {});
/// Sets `props` at once and tweens back to the values the target had.
TweenHandle from(Tweenable* target, const TweenProps& props, TweenOptions options = {});
/// Cancels every tween of `target`.
void cancelAll(Tweenable* target);
}  // namespace tween

}  // namespace engine
