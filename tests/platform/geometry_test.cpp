/*
 * Pins down the arithmetic of Rect and AffineTransform with worked values. The Rect cases centre
 * on negative sizes, which are read as the standardized rectangle, and on the null rectangle,
 * which is kept apart from merely empty ones. The transform cases cover composition order,
 * inversion and the bounds of a rotated rectangle; results that pass through a rotation are
 * compared with a tolerance.
 */
#include "platform/core/geometry.h"

#include <gtest/gtest.h>

#include <numbers>

namespace tarnix::platform {
namespace {

// Compares field by field with a tolerance, since cos(pi / 2) is not exactly 0 in doubles and
// leaves a tiny error in rotated coordinates.
void expectRectNear(const Rect& actual, const Rect& expected) {
    EXPECT_NEAR(actual.origin.x, expected.origin.x, 1e-9);
    EXPECT_NEAR(actual.origin.y, expected.origin.y, 1e-9);
    EXPECT_NEAR(actual.size.width, expected.size.width, 1e-9);
    EXPECT_NEAR(actual.size.height, expected.size.height, 1e-9);
}

TEST(Rect, StandardizedMakesWidthAndHeightNonNegative) {
    EXPECT_EQ(Rect(10, 20, -4, -6).standardized(), Rect(6, 14, 4, 6));
    EXPECT_EQ(Rect(10, 20, 4, 6).standardized(), Rect(10, 20, 4, 6));
    // The accessors answer for the standardized rectangle: x runs from 10 - 4 = 6 to 10, so the
    // width is 4 and the centre's x is 8.
    Rect flipped(10, 20, -4, 6);
    EXPECT_EQ(flipped.minX(), 6);
    EXPECT_EQ(flipped.maxX(), 10);
    EXPECT_EQ(flipped.width(), 4);
    EXPECT_EQ(flipped.center(), Point(8, 23));
}

TEST(Rect, NullEmptyAndInfiniteAreDistinct) {
    EXPECT_TRUE(Rect::null().isNull());
    EXPECT_TRUE(Rect::null().isEmpty());
    EXPECT_FALSE(Rect::zero().isNull());
    EXPECT_TRUE(Rect::zero().isEmpty());
    EXPECT_TRUE(Rect(5, 5, 0, 10).isEmpty());
    EXPECT_FALSE(Rect(5, 5, 1, 10).isEmpty());
    // A negative width still spans an area, here x from 4 to 5, so only a zero size counts as
    // empty.
    EXPECT_FALSE(Rect(5, 5, -1, 10).isEmpty());
    EXPECT_TRUE(Rect::infinite().isInfinite());
    EXPECT_FALSE(Rect::infinite().isNull());
    EXPECT_FALSE(Rect(0, 0, 1e300, 1e300).isInfinite());
}

TEST(Rect, IntegralIsTheSmallestIntegralRectContainingIt) {
    struct Case {
        Rect input, expected;
    } cases[] = {
        {{0.5, 0.5, 1, 1}, {0, 0, 2, 2}},     {{1.2, 3.7, 2.6, 0.2}, {1, 3, 3, 1}},
        {{-0.5, -1.5, 1, 1}, {-1, -2, 2, 2}}, {{2, 3, 4, 5}, {2, 3, 4, 5}},
        {{4, 4, -2.5, -2.5}, {1, 1, 3, 3}},  // standardized first
    };
    // The edges are rounded outwards, not the size. For {1.2, 3.7, 2.6, 0.2}, x runs from 1.2 to
    // 3.8 and becomes 1 to 4, y from 3.7 to 3.9 becomes 3 to 4, giving {1, 3, 3, 1}.
    for (const auto& c : cases) {
        EXPECT_EQ(c.input.integral(), c.expected) << c.input.origin.x << "," << c.input.origin.y;
    }
    EXPECT_TRUE(Rect::null().integral().isNull());
}

TEST(Rect, InsetOffsetAndNullAbsorption) {
    EXPECT_EQ(Rect(0, 0, 10, 20).insetBy(2, 3), Rect(2, 3, 6, 14));
    EXPECT_EQ(Rect(0, 0, 10, 20).insetBy(-2, -3), Rect(-2, -3, 14, 26));
    EXPECT_EQ(Rect(0, 0, 10, 20).insetBy(5, 10), Rect(5, 10, 0, 0));  // exactly collapsed: empty, not null
    // The inset applies to both sides, so the width would be 10 - 2 * 6 = -2. It is not flipped
    // back to a positive width as a negative size given to the constructor would be.
    EXPECT_TRUE(Rect(0, 0, 10, 20).insetBy(6, 0).isNull());           // negative width
    EXPECT_EQ(Rect(1, 2, 3, 4).offsetBy(10, -20), Rect(11, -18, 3, 4));
    EXPECT_EQ(Rect(1, 2, -3, 4).offsetBy(1, 1), Rect(-1, 3, 3, 4));  // standardized and moved
    EXPECT_TRUE(Rect::null().offsetBy(5, 5).isNull());
    EXPECT_TRUE(Rect::null().insetBy(-5, -5).isNull());
}

TEST(Rect, UnionTreatsNullAsIdentityButNotEmptyRects) {
    EXPECT_EQ(Rect(0, 0, 10, 10).unionWith(Rect(20, 5, 5, 20)), Rect(0, 0, 25, 25));
    EXPECT_EQ(Rect::null().unionWith(Rect(1, 2, -3, 4)), Rect(-2, 2, 3, 4));
    EXPECT_EQ(Rect(1, 2, 3, 4).unionWith(Rect::null()), Rect(1, 2, 3, 4));
    EXPECT_TRUE(Rect::null().unionWith(Rect::null()).isNull());
    // A zero-size rect is a point that still widens the union.
    EXPECT_EQ(Rect(0, 0, 0, 0).unionWith(Rect(10, 10, 5, 5)), Rect(0, 0, 15, 15));
}

TEST(Rect, IntersectionOfDisjointRectsIsNullAndSharedEdgesAreEmpty) {
    EXPECT_EQ(Rect(0, 0, 10, 10).intersection(Rect(5, 5, 10, 10)), Rect(5, 5, 5, 5));
    EXPECT_EQ(Rect(10, 10, -10, -10).intersection(Rect(5, 5, 10, 10)), Rect(5, 5, 5, 5));
    EXPECT_TRUE(Rect(0, 0, 10, 10).intersection(Rect(11, 0, 5, 5)).isNull());
    EXPECT_TRUE(Rect(0, 0, 10, 10).intersection(Rect(0, 20, 5, 5)).isNull());
    EXPECT_TRUE(Rect(0, 0, 10, 10).intersection(Rect::null()).isNull());

    // Touching edges give a zero-width rectangle that still has a position, whereas a gap gives
    // null. intersects() is stricter than "not null" and wants a real overlap.
    Rect shared = Rect(0, 0, 10, 10).intersection(Rect(10, 0, 10, 10));
    EXPECT_FALSE(shared.isNull());
    EXPECT_TRUE(shared.isEmpty());
    EXPECT_EQ(shared, Rect(10, 0, 0, 10));
    EXPECT_FALSE(Rect(0, 0, 10, 10).intersects(Rect(10, 0, 10, 10)));
    EXPECT_TRUE(Rect(0, 0, 10, 10).intersects(Rect(9.5, 0, 10, 10)));
}

TEST(Rect, ContainsPointIsHalfOpen) {
    // The minimum edges belong to the rectangle and the maximum edges do not, so a point on the
    // border of two adjoining rectangles falls in just one of them.
    const Rect r(0, 0, 10, 5);
    struct Case {
        Point p;
        bool inside;
    } cases[] = {
        {{0, 0}, true},       {{9.999, 4.999}, true}, {{10, 0}, false}, {{0, 5}, false},
        {{-0.001, 1}, false}, {{5, 2.5}, true},       {{10, 5}, false},
    };
    for (const auto& c : cases) EXPECT_EQ(r.contains(c.p), c.inside) << c.p.x << "," << c.p.y;
    EXPECT_TRUE(Rect(10, 5, -10, -5).contains(Point(0, 0)));
    EXPECT_FALSE(Rect(10, 5, -10, -5).contains(Point(10, 5)));
    EXPECT_FALSE(Rect(3, 3, 0, 4).contains(Point(3, 4)));
    EXPECT_FALSE(Rect::null().contains(Point(0, 0)));
}

// Unlike the point test, this one lets the maximum edges coincide, so a rectangle contains itself.
// The 3 x 3 one at (8, 8) reaches 11 and sticks out.
TEST(Rect, ContainsRectIncludesEdges) {
    EXPECT_TRUE(Rect(0, 0, 10, 10).contains(Rect(0, 0, 10, 10)));
    EXPECT_TRUE(Rect(0, 0, 10, 10).contains(Rect(2, 2, 3, 3)));
    EXPECT_FALSE(Rect(0, 0, 10, 10).contains(Rect(8, 8, 3, 3)));
    EXPECT_FALSE(Rect(0, 0, 10, 10).contains(Rect::null()));
}

TEST(AffineTransform, ConcatenationAppliesLeftFirst) {
    const auto scale = AffineTransform::scale(2, 3);
    const auto move = AffineTransform::translation(10, 20);
    // Scaling first takes (1, 1) to (2, 3) and the move to (12, 23). In the other order it goes to
    // (11, 21) and then (22, 63).
    EXPECT_EQ(scale.concatenating(move).apply(Point(1, 1)), Point(12, 23));
    EXPECT_EQ(move.concatenating(scale).apply(Point(1, 1)), Point(22, 63));
    // translatedBy/scaledBy prepend, as drawing contexts do: the last call acts first.
    EXPECT_EQ(AffineTransform::identity().translatedBy(10, 20).scaledBy(2, 3).apply(Point(1, 1)),
              Point(12, 23));
}

TEST(AffineTransform, RotationInverseAndRectBounds) {
    const auto quarter = AffineTransform::rotation(std::numbers::pi / 2);
    Point p = quarter.apply(Point(1, 0));
    EXPECT_NEAR(p.x, 0, 1e-12);
    EXPECT_NEAR(p.y, 1, 1e-12);  // counter-clockwise in y-up space

    const auto t = AffineTransform::translation(5, -7).scaledBy(2, 4).rotatedBy(0.3);
    Point back = t.inverted().apply(t.apply(Point(3, 9)));
    EXPECT_NEAR(back.x, 3, 1e-9);
    EXPECT_NEAR(back.y, 9, 1e-9);
    EXPECT_NEAR(t.concatenating(t.inverted()).apply(Point(0, 0)).x, 0, 1e-9);

    // A zero x scale makes the determinant 0. The result then gives no sign of failure apart from
    // being equal to the input.
    const auto singular = AffineTransform::scale(0, 1);
    EXPECT_EQ(singular.inverted(), singular);  // not invertible: unchanged

    // The result is the bounding box of the turned corners: (4, 0) goes to (0, 4) and (0, 2) to
    // (-2, 0), so x runs from -2 to 0 and y from 0 to 4.
    expectRectNear(quarter.apply(Rect(0, 0, 4, 2)), Rect(-2, 0, 2, 4));
    EXPECT_TRUE(quarter.apply(Rect::null()).isNull());
    EXPECT_TRUE(AffineTransform::identity().isIdentity());
}

}  // namespace
}  // namespace tarnix::platform
