#pragma once
// Easing curves for tweens: plain functions of (t, tMax, start, delta) after Robert Penner's
// equations. `t` runs from 0 to `tMax` (milliseconds); the answer is the value at time t, so
// every curve gives `start` at t = 0 and `start + delta` at t = tMax.

#include <functional>

namespace engine {

/// An easing curve: (elapsed ms, duration ms, start value, change) -> value. Callers may pass
/// any function of this shape, including lambdas that keep state between frames.
using Easing = std::function<double(double t, double tMax, double start, double delta)>;

namespace ease {

/// Constant speed.
double linear(double t, double tMax, double start, double delta);
/// Exponential start: slow, then fast. Exactly `start` at t = 0.
double inExpo(double t, double tMax, double start, double delta);
/// Exponential finish: fast, then slow. Exactly `start + delta` at t = tMax.
double outExpo(double t, double tMax, double start, double delta);
/// Exponential at both ends; exact at t = 0 and t = tMax.
double inOutExpo(double t, double tMax, double start, double delta);

}  // namespace ease
}  // namespace engine
