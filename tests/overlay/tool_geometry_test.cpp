// The editing tools' pure geometry: hit targets, drags, annotations in view space, hit tests
// of turned boxes and the handle drags.

#include <gtest/gtest.h>

#include <cmath>

#include "overlay/core/annotation_geometry.h"
#include "overlay/core/toolbar_state/drag_geometry.h"

namespace tarnix {
namespace {

using platform::Point;
using platform::Rect;
using namespace SelectionToolbarGeometry;
using H = OverlayResizeHandle;
namespace G = AnnotationGeometry;

// Feeds plain numbers to the geometry functions and checks the results, with no view and no state
// shared between tests. Boxes come from the helper below, and tests add the line, path or style
// that a kind needs. In these coordinates y grows upwards, so a box's top edge has its largest y,
// and a positive angle in radians turns the right side towards the top. Results that pass through
// trigonometry are compared per coordinate with a tolerance, while many others must match exactly.
void expectNear(Point a, Point b, double e = 1e-9) {
    EXPECT_NEAR(a.x, b.x, e);
    EXPECT_NEAR(a.y, b.y, e);
}

// Leaves kind-specific data such as markerLine, brushPath and the stroke width at their defaults,
// so tests that depend on them set them afterwards.
CaptureAnnotation box(CaptureAnnotationKind kind, Rect rect, double angle = 0) {
    CaptureAnnotation a;
    a.kind = kind;
    a.rect = rect;
    a.rotationAngle = angle;
    return a;
}

TEST(HitTargetGeometry, DistancesAndArrowTargets) {
    // A segment of no length counts as a point: the distance is sqrt(9 + 16) = 5.
    EXPECT_DOUBLE_EQ(distance({3, 4}, {0, 0}, {0, 0}), 5);
    EXPECT_DOUBLE_EQ(distance({3, 4}, {0, 0}, {10, 0}), 4);
    // The foot of the perpendicular would fall before the start, so the distance is taken to the
    // start itself, giving 5 and not 4.
    EXPECT_DOUBLE_EQ(distance({-3, 4}, {0, 0}, {10, 0}), 5);
    const CaptureArrowLine straight{{0, 0}, {100, 0}, {50, 0}};
    EXPECT_NEAR(distanceToCurve({30, 5}, straight, 32), 5, 1e-6);
    // Start wins over the control point when both are in reach.
    const CaptureArrowLine arrow{{0, 0}, {100, 0}, {6, 6}};
    // The press is exactly 6 from the start and 6 from the control point, both within the reach of
    // 7.
    EXPECT_EQ(arrowLineHitTarget(arrow, {0, 6}, 7), ArrowLineHitTarget::start);
    // The curve does not pass through its control point but peaks at half its height, (50, 40).
    // That makes (50, 40) the body, (50, 84) the control point 4 away, and (50, 10) a miss,
    // although it is near the straight line between the ends.
    const CaptureArrowLine bent{{0, 0}, {100, 0}, {50, 80}};
    EXPECT_EQ(arrowLineHitTarget(bent, {50, 84}, 7), ArrowLineHitTarget::control);
    EXPECT_EQ(arrowLineHitTarget(bent, {50, 40}, 7), ArrowLineHitTarget::body);
    EXPECT_EQ(arrowLineHitTarget(bent, {50, 10}, 7), ArrowLineHitTarget::none);
}

TEST(HitTargetGeometry, ShapeResizeHandles) {
    // The reach is 6 on both sides of an edge: 105 is 5 above the top and hits, 107 is 7 above and
    // misses. A box 7.9 wide offers no handle even close to its corner, while one 8 wide does. At
    // (20, 4) in a box 8 high, top and bottom are equally near and top wins.
    struct Case {
        Point p;
        Rect r;
        std::optional<H> expected;
    } cases[] = {
        {{1, 1}, {0, 0, 7.9, 40}, std::nullopt},    {{1, 20}, {0, 0, 8, 40}, H::left},
        {{0, 40}, {0, 0, 8, 40}, H::topLeft},       {{20, 4}, {0, 0, 40, 8}, H::top},
        {{20, 20}, {0, 0, 100, 100}, std::nullopt}, {{100, 0}, {0, 0, 100, 100}, H::bottomRight},
        {{50, 105}, {0, 0, 100, 100}, H::top},      {{50, 107}, {0, 0, 100, 100}, std::nullopt},
    };
    for (const auto& c : cases)
        EXPECT_EQ(shapeResizeHandle(c.p, c.r, 6), c.expected) << c.p.x << "," << c.p.y;
}

TEST(HitTargetGeometry, StrokeHandlesPolylinesAndSegments) {
    // The first segment is 10 long, shorter than the asked 14, so the handle stops at its middle,
    // 5. On the 40 long segment below it goes the full 14.
    expectNear(*brushRotationHandlePoint({{0, 0}, {10, 0}, {50, 0}}, BrushRotationHitTarget::start, 14),
               {5, 0});
    expectNear(*brushRotationHandlePoint({{0, 0}, {40, 0}}, BrushRotationHitTarget::start, 14), {14, 0});
    // Two equal leading points give no direction, so the handle stays on the point instead of
    // dividing by a zero length.
    expectNear(*brushRotationHandlePoint({{3, 3}, {3, 3}, {9, 9}}, BrushRotationHitTarget::start, 14),
               {3, 3});
    // A single point makes no stroke to turn: it has no handle, and a press right on it hits none.
    EXPECT_FALSE(brushRotationHandlePoint({{0, 0}}, BrushRotationHitTarget::end, 14));
    EXPECT_EQ(brushRotationHitTarget({{0, 0}}, {0, 0}, 12), BrushRotationHitTarget::none);
    EXPECT_EQ(brushRotationHitTarget({{0, 0}, {100, 0}}, {90, 5}, 12), BrushRotationHitTarget::end);
    // The reach is inclusive: exactly 8 counts as near, 8.1 does not.
    EXPECT_TRUE(isPointNearPolyline({5, 8}, {{0, 0}, {10, 0}}, 8));
    EXPECT_FALSE(isPointNearPolyline({5, 8.1}, {{0, 0}, {10, 0}}, 8));
    // The outline is closed, so three points give three segments, the last one leading back to the
    // first point.
    EXPECT_EQ(lineSegments({{0, 0}, {1, 0}, {0, 1}}).size(), 3u);
    EXPECT_EQ(lineSegments({{0, 0}, {1, 0}, {0, 1}}).back(), std::pair(Point(0, 1), Point(0, 0)));
}

TEST(DragGeometry, AngleSnapAndStrokeTurn) {
    // Snapping picks the nearest 45 degree direction and projects the point onto it, which does
    // not keep the length: (10, 3) becomes (10, 0), and (10, 9) becomes ((10 + 9) / 2, (10 + 9) /
    // 2).
    expectNear(angleSnappedPoint({10, 3}, {0, 0}, true), {10, 0});
    expectNear(angleSnappedPoint({10, 9}, {0, 0}, true), {9.5, 9.5}, 1e-9);
    expectNear(angleSnappedPoint({-3, 10}, {0, 0}, true), {0, 10});
    expectNear(angleSnappedPoint({-10, -1}, {0, 0}, true), {-10, 0});
    expectNear(angleSnappedPoint({10, 3}, {0, 0}, false), {10, 3});
    const std::vector<Point> stroke = {{0, 0}, {10, 0}, {20, 0}};
    // The opposite end is the pivot and the points between turn along. Here the stroke turns 90
    // degrees about (0, 0), taking (10, 0) to (0, 10); moving the start below turns it about (20,
    // 0).
    const auto turnedEnd = pathByMovingEndpoint(stroke, BrushRotationHitTarget::end, {0, 20});
    expectNear(turnedEnd[1], {0, 10}, 1e-9);
    expectNear(turnedEnd[2], {0, 20}, 1e-9);
    const auto turnedStart = pathByMovingEndpoint(stroke, BrushRotationHitTarget::start, {20, 20});
    expectNear(turnedStart[0], {20, 20}, 1e-9);
    expectNear(turnedStart[1], {20, 10}, 1e-9);
    // With both ends on one point there is no direction to turn from, so the path comes back
    // unchanged.
    EXPECT_EQ(pathByMovingEndpoint({{1, 1}, {1, 1}}, BrushRotationHitTarget::end, {5, 5}),
              (std::vector<Point>{{1, 1}, {1, 1}}));
}

TEST(AnnotationGeometry, ViewSpaceAndErasableBounds) {
    // The negative width is deliberate: x runs from 10 back to 5. With a selection the conversion
    // also normalises the box, so its origin becomes 5 + 100 = 105 and its width 5, and the way
    // back keeps the normalised form.
    CaptureAnnotation a = box(CaptureAnnotationKind::rectangle, {10, 10, -5, 20});
    EXPECT_EQ(G::toViewSpace(a, std::nullopt).rect, a.rect);
    EXPECT_EQ(G::toViewSpace(a, Rect(100, 50, 300, 300)).rect, Rect(105, 60, 5, 20));
    EXPECT_EQ(G::toSelectionSpace(G::toViewSpace(a, Rect(100, 50, 300, 300)), Rect(100, 50, 300, 300)).rect,
              Rect(5, 10, 5, 20));
    CaptureAnnotation marker = box(CaptureAnnotationKind::marker, {10, 20, 80, 0});
    marker.markerLine = CaptureMarkerLine{{10, 20}, {90, 20}};
    marker.style.strokeWidth = 12;
    // Half the stroke width, 6, is added around the line, so even a box of no height gets an area:
    // x from 4 to 96 and y from 14 to 26.
    EXPECT_EQ(G::erasableBounds(marker), Rect(4, 14, 92, 12));
    CaptureAnnotation pen = box(CaptureAnnotationKind::brush, {0, 0, 10, 10});
    pen.brushPath = CaptureBrushPath{{{0, 0}, {10, 10}}};
    pen.style.strokeWidth = 4;
    // The path has to move together with the rect: its bounds of 0 to 10 grow by 2 on both sides
    // and shift by 100, giving 98 to 112.
    EXPECT_EQ(G::erasableBounds(G::toViewSpace(pen, Rect(100, 100, 50, 50))), Rect(98, 98, 14, 14));
}

TEST(AnnotationGeometry, KnobsBadgesAndNumberControls) {
    const auto text = box(CaptureAnnotationKind::text, {0, 0, 100, 40});
    // The knob sits 20 above the top edge. Turned by 90 degrees about the centre (50, 20), its
    // offset (0, 40) becomes (-40, 0), hence (10, 20) below.
    expectNear(*G::rotationKnobPosition(text), {50, 60});
    expectNear(*G::rotationKnobPosition(box(CaptureAnnotationKind::text, {0, 0, 100, 40}, M_PI / 2)),
               {10, 20}, 1e-9);
    EXPECT_FALSE(G::rotationKnobPosition(box(CaptureAnnotationKind::rectangle, {0, 0, 100, 40})));
    CaptureAnnotation mark = box(CaptureAnnotationKind::numberSequence, {0, 0, 20, 20});
    mark.numberSequenceIndex = 1;
    // A mark that is already number 1 offers no restart; from 2 on the control appears.
    EXPECT_FALSE(G::numberMarkControlRect(mark, NumberMarkControl::restartNumbering));
    mark.numberSequenceIndex = 2;
    EXPECT_EQ(*G::numberMarkControlRect(mark, NumberMarkControl::restartNumbering), Rect(-18, -10, 12, 12));
    // The index is still 2, so it is the mark's type that takes the step control away, while
    // removal stays available.
    mark.numberMarkType = CaptureNumberMarkType::check;
    EXPECT_FALSE(G::numberMarkControlRect(mark, NumberMarkControl::increment));
    EXPECT_TRUE(G::numberMarkControlRect(mark, NumberMarkControl::remove));
}

TEST(AnnotationGeometry, HitTestsOfTurnedAndOutlinedShapes) {
    // A rectangle is picked by its outline band: not at the centre of a filled one.
    CaptureAnnotation rect = box(CaptureAnnotationKind::rectangle, {0, 0, 100, 50});
    rect.style.fillEnabled = true;
    EXPECT_TRUE(G::selectableBodyContains(rect, {-3, 25}));
    EXPECT_FALSE(G::selectableBodyContains(rect, {50, 25}));
    // In a box this small the centre is 6 from each edge, so the outline band covers the whole
    // inside.
    EXPECT_TRUE(G::selectableBodyContains(box(CaptureAnnotationKind::rectangle, {0, 0, 12, 12}), {6, 6}));
    EXPECT_TRUE(G::containsPoint(rect, {-3, 25}));
    EXPECT_FALSE(G::containsPoint(rect, {-5, 25}));
    // A text box turned by 90 degrees is hit where its turned box lies.
    const auto turned = box(CaptureAnnotationKind::text, {0, 0, 100, 20}, M_PI / 2);
    EXPECT_TRUE(G::rotatedBodyContains(turned, {50, 50}, 6));
    EXPECT_FALSE(G::rotatedBodyContains(turned, {90, 10}, 6));
    EXPECT_TRUE(G::selectableBodyContains(turned, {50, -35}));
    // Border band of a 10 x 10 box covers its inside.
    EXPECT_TRUE(G::rotatedBorderContains(box(CaptureAnnotationKind::text, {0, 0, 10, 10}), {5, 5}, 6));
    // Eraser rectangles against a turned box: inside it, across it, and of no height.
    const auto tilted = box(CaptureAnnotationKind::mosaicRectangle, {0, 0, 100, 100}, M_PI / 4);
    EXPECT_TRUE(G::rotatedBodyIntersects(tilted, {45, 45, 10, 10}));
    EXPECT_TRUE(G::rotatedBodyIntersects(tilted, {-30, 48, 160, 4}));
    EXPECT_FALSE(G::rotatedBodyIntersects(tilted, {-30, 48, 160, 0}));
    EXPECT_FALSE(G::rotatedBodyIntersects(tilted, {-30, -30, 5, 5}));
    // Knobs of a turned mosaic rectangle follow the turn; the square's right edge is excluded.
    const auto knob = G::resizeKnobPoints(tilted.rect, tilted.rotationAngle)[4];
    EXPECT_EQ(G::knobAt(tilted, knob), H::right);
    const auto plain = box(CaptureAnnotationKind::rectangle, {0, 0, 51, 101});  // right knob at (50, 50)
    EXPECT_EQ(G::knobAt(plain, {56.9, 50}), H::right);
    // The hit square extends 7 to the right of the knob, so 56.9 is inside and 50 + 7 = 57 is just
    // out.
    EXPECT_NE(G::knobAt(plain, {57, 50}), H::right);
}

TEST(AnnotationGeometry, MarkerArrowAndSelectionFillingText) {
    CaptureAnnotation marker = box(CaptureAnnotationKind::marker, {0, 0, 100, 0});
    marker.markerLine = CaptureMarkerLine{{0, 0}, {100, 0}};
    marker.style.strokeWidth = 20;
    // Half the stroke is 10, so a press 14 from the line still hits thanks to some extra slack.
    EXPECT_TRUE(G::selectableBodyContains(marker, {50, 14}));
    EXPECT_FALSE(G::selectableBodyContains(marker, {2, 0}));  // the end handle's area
    // The press is equally far from both ends of this short line, and the start wins the tie.
    EXPECT_EQ(G::markerLineHandleHit({{0, 0}, {10, 0}}, {5, 11}), BrushRotationHitTarget::start);
    const CaptureArrowLine arrow{{0, 0}, {100, 0}, {50, 40}};
    // The control point keeps its offset from the middle of the ends: the middle moves from 50 to
    // 55, and so does the control point.
    EXPECT_EQ(G::draggedArrowLine(arrow, ArrowLineHitTarget::start, {10, 0})->control, Point(55, 40));
    // This would leave an arrow just 2 long, so the drag is refused with no result.
    EXPECT_FALSE(G::draggedArrowLine(arrow, ArrowLineHitTarget::end, {2, 0}));
    // The text stays 2 inside a selection of 200 by 100 on each side, which counts as filling it.
    // Near the top right corner, 3 from both edges, top wins. In the selection 300 wide the text
    // no longer fills it, and no handle is given.
    const auto text = box(CaptureAnnotationKind::text, {2, 2, 196, 96});
    EXPECT_EQ(G::selectionFillingTextEdgeHandle(text, {0, 0, 200, 100}, {150, 96}), H::top);
    EXPECT_EQ(G::selectionFillingTextEdgeHandle(text, {0, 0, 200, 100}, {195, 95}), H::top);
    EXPECT_FALSE(G::selectionFillingTextEdgeHandle(text, {0, 0, 300, 100}, {150, 96}));
}

TEST(AnnotationGeometry, HandleDrags) {
    // The corner is dragged past both opposite edges, so the box flips over the fixed corner (110,
    // 10) and still has a positive size: x from 110 to 130, y from 0 to 10.
    EXPECT_EQ(G::resizedBox({10, 10, 100, 50}, H::topLeft, {130, 0}), Rect(110, 0, 20, 10));
    // Turned by 90 degrees, the right knob is the top on screen: dragging it up lengthens the
    // box upwards and the bottom on screen stays.
    // Upright on screen, the box spans y -40 ... 60; its right knob is at the top.
    const Rect r = G::resizedTurnedBox({0, 0, 100, 20}, M_PI / 2, H::right, {50, 110});
    // The width runs along the screen's y axis here: from the fixed bottom at -40 to the pointer
    // at 110 makes 150.
    EXPECT_NEAR(r.width(), 150, 1e-9);
    EXPECT_NEAR(r.midY() - r.width() / 2, -40, 1e-9);
    CaptureAnnotationStyle style;
    style.textSize = 24;
    EXPECT_DOUBLE_EQ(G::resizedText({0, 0, 100, 40}, 0, H::right, {100, 20}, style, "x").textSize, 24);
    // The scale is measured from the box's centre: (62.5 - 50) / 50 = 0.25, and 24 * 0.25 = 6. At
    // the centre it would be 0, but it stops at 0.2, giving 4.8.
    EXPECT_DOUBLE_EQ(G::resizedText({0, 0, 100, 40}, 0, H::right, {62.5, 20}, style, "x").textSize, 6);
    EXPECT_DOUBLE_EQ(G::resizedText({0, 0, 100, 40}, 0, H::right, {50, 20}, style, "x").textSize, 4.8);
    style.textSize = 10;
    // The smallest scale would give 10 * 0.2 = 2, so the minimum text size of 3 takes over.
    EXPECT_DOUBLE_EQ(G::resizedText({0, 0, 100, 40}, 0, H::right, {50, 20}, style, "x").textSize, 3);
    // The pointer is 20 from the centre (10, 10) on both axes, twice the mark's half size of 10,
    // so the text size doubles. Below, results are held between 1 and 72.
    const auto mark = G::resizedNumberMark({0, 0, 20, 20}, 10, {10 + 20, 10 - 20});
    EXPECT_NEAR(mark.textSize, 20, 1e-9);
    EXPECT_DOUBLE_EQ(G::resizedNumberMark({0, 0, 20, 20}, 10, {10, 10}).textSize, 1);
    EXPECT_DOUBLE_EQ(G::resizedNumberMark({0, 0, 20, 20}, 60, {500, 500}).textSize, 72);
}

}  // namespace
}  // namespace tarnix
