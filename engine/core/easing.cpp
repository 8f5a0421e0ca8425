/*
 * Maps elapsed time t to a value moving from start to start + delta over tMax. The early returns
 * keep a tMax of zero or less out of the divisions and give exact end values, which the
 * exponential formulas only approach: inExpo's would be off by delta / 1024 at t = 0.
 */
#include "engine/core/easing.hpp"

#include <cmath>

namespace engine::ease {

double linear(double t, double tMax, double start, double delta) {
    if (tMax <= 0 || t >= tMax) return start + delta;
    return delta * t / tMax + start;
}

double inExpo(double t, double tMax, double start, double delta) {
    if (t <= 0) return start;
    if (tMax <= 0 || t >= tMax) return start + delta;
    return delta * std::pow(2.0, 10.0 * (t / tMax - 1.0)) + start;
}

double outExpo(double t, double tMax, double start, double delta) {
    if (tMax <= 0 || t >= tMax) return start + delta;
    if (t <= 0) return start;
    return delta * (-std::pow(2.0, -10.0 * t / tMax) + 1.0) + start;
}

double inOutExpo(double t, double tMax, double start, double delta) {
    if (t <= 0) return start;
    if (tMax <= 0 || t >= tMax) return start + delta;
    // u runs from 0 to 2, and both halves give start + delta / 2 where they meet at u = 1.
    double u = t / (tMax / 2.0);
    if (u < 1.0) return delta / 2.0 * std::pow(2.0, 10.0 * (u - 1.0)) + start;
    u -= 1.0;
    return delta / 2.0 * (-std::pow(2.0, -10.0 * u) + 2.0) + start;
}

}  // namespace engine::ease
