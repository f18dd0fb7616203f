#pragma once
// Geometry in the system's own terms: points (not pixels), with the semantics of the
// rectangle algebra the rest of the code base relies on.
//
// Coordinate spaces: screen space has its origin at the bottom-left corner of the primary
// screen with y growing upward; a view is y-up from its bottom-left corner unless it says
// it is flipped; images address pixel row 0 at the top. Conversion to Qt's top-left space
// happens only in the platform layer (see screen.h).
//
// The null rect (origin at +infinity, size zero) is what an empty intersection gives; it
// absorbs offsets and insets and is the identity of unionWith.

#include <cmath>
#include <limits>

namespace tarnix::platform {

struct Point {
    double x = 0;
    double y = 0;
    constexpr Point() = default;
    constexpr Point(double x_, double y_) : x(x_), y(y_) {}
    friend constexpr bool operator==(const Point&, const Point&) = default;
    static constexpr Point zero() { return {}; }
};

struct Size {
    double width = 0;
    double height = 0;
    constexpr Size() = default;
    constexpr Size(double w, double h) : width(w), height(h) {}
    friend constexpr bool operator==(const Size&, const Size&) = default;
    static constexpr Size zero() { return {}; }
};

struct Rect {
    Point origin;
    Size size;

    constexpr Rect() = default;
    constexpr Rect(Point o, Size s) : origin(o), size(s) {}
    constexpr Rect(double x, double y, double w, double h) : origin(x, y), size(w, h) {}
    friend constexpr bool operator==(const Rect&, const Rect&) = default;

    static constexpr Rect zero() { return {}; }
    static constexpr Rect null() {
        constexpr double inf = std::numeric_limits<double>::infinity();
        return {inf, inf, 0, 0};
    }
    static constexpr Rect infinite() {
        constexpr double big = std::numeric_limits<double>::max() / 2;
        return {-big / 2, -big / 2, big, big};
    }

    bool isNull() const {
        return std::isinf(origin.x) && origin.x > 0 && std::isinf(origin.y) && origin.y > 0;
    }
    bool isInfinite() const { return *this == infinite(); }
    // A null rect or one with a zero width or height.
    bool isEmpty() const { return isNull() || size.width == 0 || size.height == 0; }

    // The same rectangle with a non-negative width and height.
    Rect standardized() const {
        if (isNull()) return *this;
        Rect r = *this;
        if (r.size.width < 0) {
            r.origin.x += r.size.width;
            r.size.width = -r.size.width;
        }
        if (r.size.height < 0) {
            r.origin.y += r.size.height;
            r.size.height = -r.size.height;
        }
        return r;
    }

    double minX() const { return standardized().origin.x; }
    double minY() const { return standardized().origin.y; }
    double maxX() const {
        auto r = standardized();
        return r.origin.x + r.size.width;
    }
    double maxY() const {
        auto r = standardized();
        return r.origin.y + r.size.height;
    }
    double midX() const {
        auto r = standardized();
        return r.origin.x + r.size.width / 2;
    }
    double midY() const {
        auto r = standardized();
        return r.origin.y + r.size.height / 2;
    }
    double width() const { return std::fabs(size.width); }
    double height() const { return std::fabs(size.height); }
    Point center() const { return {midX(), midY()}; }

    // The smallest rectangle with integral coordinates that contains this one.
    Rect integral() const {
        if (isNull()) return *this;
        Rect r = standardized();
        double x0 = std::floor(r.origin.x), y0 = std::floor(r.origin.y);
        double x1 = std::ceil(r.origin.x + r.size.width), y1 = std::ceil(r.origin.y + r.size.height);
        return {x0, y0, x1 - x0, y1 - y0};
    }

    // Moves every edge inward by dx and dy (outward when negative); too small a result is null.
    Rect insetBy(double dx, double dy) const {
        if (isNull()) return *this;
        Rect r = standardized();
        r.origin.x += dx;
        r.origin.y += dy;
        r.size.width -= 2 * dx;
        r.size.height -= 2 * dy;
        if (r.size.width < 0 || r.size.height < 0) return null();
        return r;
    }

    Rect offsetBy(double dx, double dy) const {
        if (isNull()) return *this;
        Rect r = standardized();
        r.origin.x += dx;
        r.origin.y += dy;
        return r;
    }

    Rect unionWith(const Rect& other) const {
        if (isNull()) return other.standardized();
        if (other.isNull()) return standardized();
        double x0 = std::fmin(minX(), other.minX()), y0 = std::fmin(minY(), other.minY());
        double x1 = std::fmax(maxX(), other.maxX()), y1 = std::fmax(maxY(), other.maxY());
        return {x0, y0, x1 - x0, y1 - y0};
    }

    // The common part; rectangles that share only an edge give a zero-width (or zero-height)
    // rect, rectangles that do not meet give the null rect.
    Rect intersection(const Rect& other) const {
        if (isNull() || other.isNull()) return null();
        double x0 = std::fmax(minX(), other.minX()), y0 = std::fmax(minY(), other.minY());
        double x1 = std::fmin(maxX(), other.maxX()), y1 = std::fmin(maxY(), other.maxY());
        if (x1 < x0 || y1 < y0) return null();
        return {x0, y0, x1 - x0, y1 - y0};
    }

    // True when the interiors overlap (shared edges do not count).
    bool intersects(const Rect& other) const {
        Rect i = intersection(other);
        return !i.isNull() && i.size.width > 0 && i.size.height > 0;
    }

    // Half-open: the minimum edges belong to the rect, the maximum edges do not.
    bool contains(Point p) const {
        if (isEmpty()) return false;
        return p.x >= minX() && p.x < maxX() && p.y >= minY() && p.y < maxY();
    }
    bool contains(const Rect& other) const {
        if (isNull() || other.isNull()) return false;
        return unionWith(other) == standardized();
    }
};

// An affine transform [a b 0; c d 0; tx ty 1] applied to row vectors: x' = a*x + c*y + tx,
// y' = b*x + d*y + ty.
struct AffineTransform {
    double a = 1, b = 0, c = 0, d = 1, tx = 0, ty = 0;
    friend constexpr bool operator==(const AffineTransform&, const AffineTransform&) = default;

    static constexpr AffineTransform identity() { return {}; }
    static AffineTransform translation(double x, double y) { return {1, 0, 0, 1, x, y}; }
    static AffineTransform scale(double sx, double sy) { return {sx, 0, 0, sy, 0, 0}; }
    static AffineTransform rotation(double radians) {
        double cs = std::cos(radians), sn = std::sin(radians);
        return {cs, sn, -sn, cs, 0, 0};
    }

    bool isIdentity() const { return *this == identity(); }

    // this then other: the result maps p to other.apply(this.apply(p)).
    AffineTransform concatenating(const AffineTransform& o) const {
        return {a * o.a + b * o.c, a * o.b + b * o.d,          c * o.a + d * o.c,
                c * o.b + d * o.d, tx * o.a + ty * o.c + o.tx, tx * o.b + ty * o.d + o.ty};
    }
    // Translation/scale/rotation applied before this transform (as the drawing context does).
    AffineTransform translatedBy(double x, double y) const { return translation(x, y).concatenating(*this); }
    AffineTransform scaledBy(double sx, double sy) const { return scale(sx, sy).concatenating(*this); }
    AffineTransform rotatedBy(double radians) const { return rotation(radians).concatenating(*this); }

    AffineTransform inverted() const {
        double det = a * d - b * c;
        if (det == 0) return *this;
        double ia = d / det, ib = -b / det, ic = -c / det, id = a / det;
        return {ia, ib, ic, id, -(tx * ia + ty * ic), -(tx * ib + ty * id)};
    }

    Point apply(Point p) const { return {a * p.x + c * p.y + tx, b * p.x + d * p.y + ty}; }
    Size apply(Size s) const { return {a * s.width + c * s.height, b * s.width + d * s.height}; }
    // The bounding box of the transformed corners.
    Rect apply(const Rect& r) const {
        if (r.isNull()) return r;
        Point p[4] = {apply(Point{r.minX(), r.minY()}), apply(Point{r.maxX(), r.minY()}),
                      apply(Point{r.minX(), r.maxY()}), apply(Point{r.maxX(), r.maxY()})};
        double x0 = p[0].x, x1 = p[0].x, y0 = p[0].y, y1 = p[0].y;
        for (auto& q : p) {
            x0 = std::fmin(x0, q.x);
            x1 = std::fmax(x1, q.x);
            y0 = std::fmin(y0, q.y);
            y1 = std::fmax(y1, q.y);
        }
        return {x0, y0, x1 - x0, y1 - y0};
    }
};

}  // namespace tarnix::platform
