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

// A mosaic cell is a length of the document image: the editor's scene draws it at that length
// at any zoom, so the overlay and the merge leave the strength as the document has it.
TEST(LongImageMapping, RedactionStrengthIsTheDocuments) {
    const OverlayMapping half{Rect(0, 0, 2000, 800), 400, 0.5};
    EXPECT_EQ(annotationToOverlay(mosaic(Rect(0, 0, 100, 100), 24), half).mosaicRedaction->value, 24);

    Document document;
    Presented presented;
    const CaptureAnnotation drawn = mosaic(Rect(10, 10, 50, 50), 12);  // drawn in the overlay
    ASSERT_TRUE(mergeOverlayEdits(document, presented, {drawn}, {}, half));
    EXPECT_EQ(document.annotations.at(0).mosaicRedaction->value, 12);
    EXPECT_EQ(document.annotations.at(0).rect, Rect(20, 800 - 120, 100, 100));

    Document odd;
    odd.annotations = {mosaic(Rect(100, 100, 60, 60), 13)};
    auto mapped = documentForOverlay(odd, half);
    mapped.annotations[0] = mapped.annotations[0].offsetBy(5, 0);
    ASSERT_TRUE(mergeOverlayEdits(odd, mapped.presented, mapped.annotations, {}, half));
    EXPECT_EQ(odd.annotations[0].mosaicRedaction->value, 13);
    EXPECT_DOUBLE_EQ(odd.annotations[0].rect.minX(), 110);
}

// What the overlay hands its editor's scene (its points, top-left origin) goes back to the
// document: at display scale 2 and at zooms other than 1, with the slice scrolled.
TEST(LongImageMapping, SceneRequestsMapBackToTheDocument) {
    struct Case {
        OverlayMapping mapping;
        Rect document;  // an annotation's and a mask's rectangle, image points
        Rect scene;     // where the overlay's scene request has it
    };
    const Case cases[] = {
        {{Rect(0, 100, 600, 200), 400, 2}, Rect(10, 110, 20, 30), Rect(20, 20, 40, 60)},
        {{Rect(0, 1000, 2000, 800), 400, 0.5}, Rect(100, 1100, 200, 40), Rect(50, 50, 100, 20)},
        {{Rect(0, 333.5, 2000, 1000), 370, 0.37}, Rect(200, 433.5, 100, 300), Rect(74, 37, 37, 111)},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.mapping.displayScale);
        CaptureAnnotation a = mosaic(c.document, 9);
        a.style.strokeWidth = 4;
        // The overlay's own annotation (y-up), as its scene request has it.
        const CaptureAnnotation request =
            annotationToOverlay(a, c.mapping).flippedVertically(c.mapping.overlayHeight);
        EXPECT_NEAR(request.rect.minX(), c.scene.minX(), 1e-9);
        EXPECT_NEAR(request.rect.minY(), c.scene.minY(), 1e-9);
        EXPECT_NEAR(request.rect.width(), c.scene.width(), 1e-9);
        const CaptureAnnotation back = sceneAnnotationToDocument(request, c.mapping);
        EXPECT_NEAR(back.rect.minX(), c.document.minX(), 1e-9);
        EXPECT_NEAR(back.rect.minY(), c.document.minY(), 1e-9);
        EXPECT_NEAR(back.rect.height(), c.document.height(), 1e-9);
        EXPECT_NEAR(back.style.strokeWidth, 4, 1e-9);
        EXPECT_EQ(back.mosaicRedaction->value, 9);
        EraserMask mask{{}, c.scene, {a.id}};
        const EraserMask inDocument = sceneMaskToDocument(mask, c.mapping);
        EXPECT_NEAR(inDocument.rect.minY(), c.document.minY(), 1e-9);
        EXPECT_NEAR(inDocument.rect.width(), c.document.width(), 1e-9);
        EXPECT_EQ(inDocument.affectedAnnotationIDs, mask.affectedAnnotationIDs);
        const Rect again = documentRectToScene(sceneRectToDocument(c.scene, c.mapping), c.mapping);
        EXPECT_NEAR(again.minY(), c.scene.minY(), 1e-9);
        EXPECT_NEAR(again.height(), c.scene.height(), 1e-9);
    }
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
