#pragma once
// Points, bounds and 2D affine transforms in content units (or pixels, for the renderer).

#include <cmath>
#include <optional>

namespace engine {

struct Point {
    double x = 0, y = 0;
};

/// An axis-aligned box, as the phone engines call content bounds.
struct Bounds {
    double xMin = 0, yMin = 0, xMax = 0, yMax = 0;
    double width() const { return xMax - xMin; }
    double height() const { return yMax - yMin; }
    bool empty() const { return xMax <= xMin || yMax <= yMin; }
    bool contains(Point p) const { return p.x >= xMin && p.x < xMax && p.y >= yMin && p.y < yMax; }
};

/// x' = a*x + c*y + tx, y' = b*x + d*y + ty.
struct Affine {
    double a = 1, b = 0, c = 0, d = 1, tx = 0, ty = 0;

    static Affine translate(double x, double y) { return {1, 0, 0, 1, x, y}; }
    static Affine scale(double sx, double sy) { return {sx, 0, 0, sy, 0, 0}; }
    /// Clockwise on screen (y grows downwards), in degrees.
    static Affine rotate(double degrees) {
        if (degrees == 0) return {};
        double r = degrees * 3.14159265358979323846 / 180.0;
        double cs = std::cos(r), sn = std::sin(r);
        return {cs, sn, -sn, cs, 0, 0};
    }
    /// The transform that applies `o` first and then this one.
    Affine operator*(const Affine& o) const {
        return {a * o.a + c * o.b,         b * o.a + d * o.b,         a * o.c + c * o.d,
                b * o.c + d * o.d,         a * o.tx + c * o.ty + tx, b * o.tx + d * o.ty + ty};
    }
    Point apply(Point p) const { return {a * p.x + c * p.y + tx, b * p.x + d * p.y + ty}; }
    double determinant() const { return a * d - b * c; }
    /// Absent when the transform squashes everything onto a line (a scale of 0).
    std::optional<Affine> inverse() const {
        double det = determinant();
        if (std::abs(det) < 1e-12) return std::nullopt;
        double ia = d / det, ib = -b / det, ic = -c / det, id = a / det;
        return Affine{ia, ib, ic, id, -(ia * tx + ic * ty), -(ib * tx + id * ty)};
    }
    /// The box around the image of the rectangle (0,0)-(w,h).
    Bounds boundsOf(double w, double h) const {
        Point p[4] = {apply({0, 0}), apply({w, 0}), apply({0, h}), apply({w, h})};
        Bounds out{p[0].x, p[0].y, p[0].x, p[0].y};
        for (auto& q : p) {
            out.xMin = std::min(out.xMin, q.x);
            out.yMin = std::min(out.yMin, q.y);
            out.xMax = std::max(out.xMax, q.x);
            out.yMax = std::max(out.yMax, q.y);
        }
        return out;
    }
    /// Length of the image of a unit step along x and along y: the scale of the transform.
    double scaleX() const { return std::hypot(a, b); }
    double scaleY() const { return std::hypot(c, d); }
};

}  // namespace engine
