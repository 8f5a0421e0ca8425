/*
 * Checks the engine's four easing functions in three ways: against formulas restated here, at
 * their exact end points, and at points where the curves should differ. A curve takes the elapsed
 * time, the duration, the start value and the change, in that order. The table of curves lets the
 * same loops run over all four, and its names both pick the formula to compare with and label a
 * failure.
 */
#include "engine/core/easing.hpp"

#include <gtest/gtest.h>

#include <cmath>

using namespace engine;

namespace {
// The textbook formulas, written out independently of the engine's code.
double penner(const char* name, double t, double d, double b, double c) {
    std::string n = name;
    if (n == "linear") return c * t / d + b;
    if (n == "inExpo") return t == 0 ? b : c * std::pow(2, 10 * (t / d - 1)) + b;
    if (n == "outExpo") return t == d ? b + c : c * (-std::pow(2, -10 * t / d) + 1) + b;
    // inOutExpo
    if (t == 0) return b;
    if (t == d) return b + c;
    // u runs from 0 to 2 over the whole duration. At t = 125 of 500 it is 0.5, so the first half
    // gives c / 2 * 2^-5, which is c / 64.
    double u = t / (d / 2);
    if (u < 1) return c / 2 * std::pow(2, 10 * (u - 1)) + b;
    return c / 2 * (-std::pow(2, -10 * (u - 1)) + 2) + b;
}

struct Curve {
    const char* name;
    double (*fn)(double, double, double, double);
};
const Curve kCurves[] = {{"linear", ease::linear},
                         {"inExpo", ease::inExpo},
                         {"outExpo", ease::outExpo},
                         {"inOutExpo", ease::inOutExpo}};
}  // namespace

TEST(Easing, MatchesPennerAtKnownPoints) {
    for (const Curve& c : kCurves) {
        for (double t : {1.0, 50.0, 125.0, 250.0, 333.0, 499.0}) {
            for (auto [b, ch] : {std::pair{0.0, 1.0}, std::pair{320.0, -320.0}, std::pair{-5.0, 365.0}}) {
                EXPECT_NEAR(c.fn(t, 500, b, ch), penner(c.name, t, 500, b, ch), 1e-9)
                    << c.name << " t=" << t << " b=" << b << " c=" << ch;
            }
        }
    }
}

TEST(Easing, EndPointsAreExact) {
    for (const Curve& c : kCurves) {
        EXPECT_EQ(c.fn(0, 300, 0.95, 0.05), 0.95) << c.name;
        // Compared without tolerance. The bare outExpo formula would stop c / 1024 short of the
        // end here.
        EXPECT_EQ(c.fn(300, 300, 0.95, 0.05), 0.95 + 0.05) << c.name;
        EXPECT_EQ(c.fn(0, 300, 320, -320), 320) << c.name;
        EXPECT_EQ(c.fn(300, 300, 320, -320), 0) << c.name;
    }
}

TEST(Easing, ShapesDifferWhereTheyShould) {
    // Halfway: linear is half-way, inExpo has barely moved, outExpo is nearly there.
    EXPECT_DOUBLE_EQ(ease::linear(250, 500, 0, 1), 0.5);
    // 2^(10 * (0.5 - 1)) is 2^-5, hence 1/32.
    EXPECT_NEAR(ease::inExpo(250, 500, 0, 1), 1.0 / 32, 1e-12);
    EXPECT_NEAR(ease::outExpo(250, 500, 0, 1), 1 - 1.0 / 32, 1e-12);
    EXPECT_DOUBLE_EQ(ease::inOutExpo(250, 500, 0, 1), 0.5);
    // inOutExpo is symmetric about the middle.
    EXPECT_NEAR(ease::inOutExpo(100, 500, 0, 1) + ease::inOutExpo(400, 500, 0, 1), 1.0, 1e-12);
}
