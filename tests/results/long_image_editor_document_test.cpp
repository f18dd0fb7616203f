#include "results/long_image_editor/long_image_editor_document.h"

#include <gtest/gtest.h>

namespace tarnix::long_image {
namespace {

using platform::Point;
using platform::Rect;
using platform::Size;

TEST(LongImageGeometry, VisibleRectClampsTheOffsetAndTheHeight) {
    struct Case {
        Size image, viewport;
        double offset;
        Rect expected;
        double scale;
    };
    const Case cases[] = {
        {{1000, 5000}, {500, 400}, 0, Rect(0, 0, 1000, 800), 0.5},
        {{1000, 5000}, {500, 400}, 99999, Rect(0, 4200, 1000, 800), 0.5},  // beyond the end
        {{1000, 5000}, {500, 400}, -20, Rect(0, 0, 1000, 800), 0.5},       // negative
        {{1000, 5000}, {500, 400}, NAN, Rect(0, 0, 1000, 800), 0.5},       // undefined
        {{1000, 300}, {500, 400}, 50, Rect(0, 0, 1000, 300), 0.5},         // shorter than the viewport
        {{100, 2000}, {800, 400}, 10, Rect(0, 10, 100, 50), 8},            // narrower than the window
        {{0, 300}, {500, 400}, 0, Rect(0, 0, 0, 300), 1},                  // no width: scale 1
    };
    for (const auto& c : cases) {
        const Geometry g{c.image, c.viewport, c.offset};
        EXPECT_EQ(g.visibleImageRect(), c.expected)
            << c.image.width << "x" << c.image.height << " @" << c.offset;
        EXPECT_DOUBLE_EQ(g.displayScale(), c.scale);
    }
}

CaptureAnnotation rectangle(Rect rect) {
    CaptureAnnotation a;
    a.kind = CaptureAnnotationKind::rectangle;
    a.rect = rect;
    a.style.strokeWidth = 3;
    return a;
}

CaptureAnnotation mosaic(Rect rect, int cell) {
    CaptureAnnotation a;
    a.kind = CaptureAnnotationKind::mosaicRectangle;
    a.rect = rect;
    a.mosaicRedaction = CaptureMosaicRedaction{CaptureMosaicRedactionType::pixelMosaic, cell};
    return a;
}

TEST(LongImageMapping, OverlaySpaceIsOffsetScaledAndFlipped) {
    const OverlayMapping m{Rect(0, 1000, 2000, 800), 400, 0.5};
    const CaptureAnnotation shown = annotationToOverlay(rectangle(Rect(100, 1100, 200, 40)), m);
    // 100 points below the slice top, scaled by a half, in a y-up view 400 points high.
    EXPECT_EQ(shown.rect, Rect(50, 400 - 50 - 20, 100, 20));
    EXPECT_DOUBLE_EQ(shown.style.strokeWidth, 1.5);
    const CaptureAnnotation back = annotationFromOverlay(shown, m);
    EXPECT_EQ(back.rect, Rect(100, 1100, 200, 40));
    const EraserMask mask = maskToOverlay(EraserMask{{}, Rect(100, 1100, 200, 40), {}}, m);
    EXPECT_EQ(mask.rect, shown.rect);
    EXPECT_EQ(maskFromOverlay(mask, m).rect, Rect(100, 1100, 200, 40));
}

// A mosaic cell is a length of the image: the overlay shows it at the display scale and a cell
// drawn at the display scale is burnt in at the image's full size.
TEST(LongImageMapping, RedactionStrengthFollowsTheDisplayScale) {
    const OverlayMapping half{Rect(0, 0, 2000, 800), 400, 0.5};
    EXPECT_EQ(annotationToOverlay(mosaic(Rect(0, 0, 100, 100), 24), half).mosaicRedaction->value, 12);

    Document document;
    Presented presented;
    const CaptureAnnotation drawn = mosaic(Rect(10, 10, 50, 50), 12);  // drawn in the overlay
    ASSERT_TRUE(mergeOverlayEdits(document, presented, {drawn}, {}, half));
    EXPECT_EQ(document.annotations.at(0).mosaicRedaction->value, 24);

    // Moving an existing mosaic whose cell does not halve exactly keeps its cell.
    Document odd;
    odd.annotations = {mosaic(Rect(100, 100, 60, 60), 13)};
    auto mapped = documentForOverlay(odd, half);
    mapped.annotations[0] = mapped.annotations[0].offsetBy(5, 0);
    ASSERT_TRUE(mergeOverlayEdits(odd, mapped.presented, mapped.annotations, {}, half));
    EXPECT_EQ(odd.annotations[0].mosaicRedaction->value, 13);
    EXPECT_DOUBLE_EQ(odd.annotations[0].rect.minX(), 110);
}

// What the overlay did not touch keeps its document value bit for bit, however often the view
// scrolls (every scroll step merges and hands the document over again).
TEST(LongImageMerge, UntouchedAnnotationsNeverDriftAcrossScrolls) {
    Document document;
    CaptureAnnotation arrow = rectangle(Rect(12.3456789, 20001.1, 333.3333, 77.7777));
    arrow.kind = CaptureAnnotationKind::arrowLine;
    arrow.arrowLine =
        CaptureArrowLine{Point(12.3456789, 20001.1), Point(345.6789, 20078.9), Point(100.1, 20040.3)};
    document.annotations = {arrow, rectangle(Rect(1.1, 19999.9, 10.01, 10.01))};
    document.eraserMasks = {EraserMask{platform::Uuid::random(), Rect(3.3, 20000.7, 9.9, 9.9), {arrow.id}}};
    const Document original = document;
    for (int step = 0; step < 200; ++step) {
        const OverlayMapping m{Rect(0, 19000 + step * 7.77, 1920, 812.3), 301.7, 0.3137};
        auto mapped = documentForOverlay(document, m);
        EXPECT_FALSE(mergeOverlayEdits(document, mapped.presented, mapped.annotations, mapped.masks, m));
    }
    EXPECT_EQ(document.annotations, original.annotations);
    EXPECT_EQ(document.eraserMasks, original.eraserMasks);
}

TEST(LongImageMerge, EditsReplaceInPlaceAndNewOnesAppendOnce) {
    Document document;
    document.annotations = {rectangle(Rect(0, 0, 10, 10)), rectangle(Rect(0, 100, 10, 10))};
    const OverlayMapping m{Rect(0, 0, 1000, 1000), 500, 0.5};
    auto mapped = documentForOverlay(document, m);
    mapped.annotations[0] = mapped.annotations[0].offsetBy(10, 0);  // moved in the overlay
    const CaptureAnnotation added = rectangle(Rect(20, 20, 5, 5));
    mapped.annotations.push_back(added);
    Presented presented = mapped.presented;
    ASSERT_TRUE(mergeOverlayEdits(document, presented, mapped.annotations, {}, m));
    ASSERT_EQ(document.annotations.size(), 3u);
    EXPECT_EQ(document.annotations[0].rect, Rect(20, 0, 10, 10));  // same place in the stack
    EXPECT_EQ(document.annotations[2].id, added.id);               // above all others
    // The same overlay merged again (another scroll step): nothing changes, nothing duplicates.
    EXPECT_FALSE(mergeOverlayEdits(document, presented, mapped.annotations, {}, m));
    EXPECT_EQ(document.annotations.size(), 3u);
}

TEST(LongImageMerge, DeletionStripsMasksAndDropsThoseLeftEmpty) {
    Document document;
    const CaptureAnnotation a = rectangle(Rect(0, 0, 10, 10)), b = rectangle(Rect(0, 20, 10, 10));
    document.annotations = {a, b};
    const EraserMask onlyA{platform::Uuid::random(), Rect(0, 0, 5, 5), {a.id}};
    const EraserMask both{platform::Uuid::random(), Rect(0, 0, 30, 30), {a.id, b.id}};
    document.eraserMasks = {onlyA, both};
    const OverlayMapping m{Rect(0, 0, 100, 100), 100, 1};
    auto mapped = documentForOverlay(document, m);
    mapped.annotations.erase(mapped.annotations.begin());  // a deleted in the overlay
    ASSERT_TRUE(mergeOverlayEdits(document, mapped.presented, mapped.annotations, mapped.masks, m));
    ASSERT_EQ(document.annotations.size(), 1u);
    EXPECT_EQ(document.annotations[0].id, b.id);
    ASSERT_EQ(document.eraserMasks.size(), 1u);
    EXPECT_EQ(document.eraserMasks[0].id, both.id);
    EXPECT_EQ(document.eraserMasks[0].affectedAnnotationIDs, (std::unordered_set<platform::Uuid>{b.id}));
}

}  // namespace
}  // namespace tarnix::long_image
