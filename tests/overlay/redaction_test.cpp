// The overlay's redaction machinery: cache keys, bounded caches, previews that show exactly what
// the final image shows, opaque covers where nothing can be computed, and the eraser helpers.

// First: its QApplication must exist before the renderer helpers' QGuiApplication would.
// clang-format off
#include "overlay_test_support.h"
// clang-format on

#include <QPainter>
#include <cmath>
#include <functional>

#include "annotation/capture_annotation_renderer.h"
#include "annotation/rendering_test_support.h"
#include "overlay/layers/eraser_composite.h"
#include "overlay/layers/redaction_cache_keys.h"
#include "overlay/layers/redaction_image_cache.h"
#include "overlay/layers/redaction_preview.h"

namespace tarnix {
namespace {

using platform::Image;
using platform::Point;
using platform::Rect;
using Type = CaptureMosaicRedactionType;
using Kind = CaptureAnnotationKind;

// Builds a committed or draft redaction over a rectangle. Rectangles given here are relative to
// the selection's corner, not to the view.
CaptureAnnotation mosaicRect(Rect rect, Type type, int value) {
    return testing::redaction(Kind::mosaicRectangle, rect, type, value);
}

// Builds a redaction that follows a line of points. The stroke width decides how broad the covered
// band is, and the value is the strength of the mosaic or blur.
CaptureAnnotation mosaicStroke(std::vector<Point> points, Type type, int value, double width = 20) {
    CaptureAnnotation a;
    a.kind = Kind::mosaicStroke;
    a.mosaicStroke = CaptureMosaicStroke{std::move(points)};
    // The bounds are taken from the stroke's own points, since the parameter was moved from on the
    // line above and can no longer be read. Swapping the two sources would give wrong bounds.
    a.rect = boundingRect(a.mosaicStroke->points);
    a.mosaicRedaction = CaptureMosaicRedaction{type, value};
    a.style.strokeWidth = width;
    return a;
}

// A view of 1000 x 800 points over a detailed desktop of scale x that many pixels, its
// selection locked at an offset off every mosaic grid.
struct RedactionFixture {
    // The scale multiplies the pixels but leaves the view at 1000 by 800 points, so scale 2 gives
    // two pixels per point. The background is set before the selection is locked, and both are
    // kept so that the tests can compute the expected picture apart from the view.
    explicit RedactionFixture(int scale = 1, Rect selection = Rect(37, 53, 700, 500)) : sel(selection) {
        background = testing::patternImage(1000 * scale, 800 * scale, platform::Size(1000, 800));
        fixture.view->setBackgroundImage(background);
        fixture.view->lockSelection(sel);
    }
    SelectionOverlayView& view() { return *fixture.view; }

    // The final image of the capture: the selection's pixels rendered with the annotations.
    Image finalImage(const std::vector<CaptureAnnotation>& annotations) const {
        // Crops first and draws afterwards, so the annotations land in coordinates that start at
        // the selection's corner. This is the reference that the previews are compared with.
        const auto crop = pixelAlignedCrop(background, sel);
        auto out = CaptureAnnotationRenderer::render(crop->image, annotations, {});
        EXPECT_TRUE(out);
        return *out;
    }
    // The pixels of the final image under a view rectangle.
    Image finalPixels(const std::vector<CaptureAnnotation>& annotations, const Rect& viewRect) const {
        const Image final = finalImage(annotations);
        // Pixels per point, read from the rendered image itself: at scale 2 a selection 700 points
        // wide renders 1400 pixels wide, which gives 2.
        const double s = final.pixelWidth() / sel.width();
        // View coordinates run upwards and image rows downwards, so the top row is measured from
        // the selection's upper edge. For the default selection at scale 1, the view rectangle
        // (100, 100, 50, 50) starts at column 100 - 37 = 63 and row 553 - 150 = 403.
        auto part =
            final.cropped({int(std::lround((viewRect.minX() - sel.minX()) * s)),
                           int(std::lround((sel.maxY() - viewRect.maxY()) * s)),
                           int(std::lround(viewRect.width() * s)), int(std::lround(viewRect.height() * s))});
        EXPECT_TRUE(part);
        return *part;
    }

    testing::OverlayFixture fixture;
    Image background;
    // The locked selection in view coordinates. Adding its origin turns an annotation's
    // coordinates into view coordinates.
    Rect sel;
};

// Every field that changes the picture changes the key; the table lists one change per field.
TEST(RedactionCacheKeys, EveryPictureFieldChangesTheKey) {
    // The base fills in the optional parts of several kinds at once, though it is a mosaic
    // rectangle. The edits below dereference those parts, and the key must react to them whatever
    // the kind is.
    CaptureAnnotation base = mosaicRect(Rect(100, 80, 240, 60), Type::pixelMosaic, 8);
    base.arrowLine = CaptureArrowLine{{1, 2}, {30, 40}, {15, 20}};
    base.brushPath = CaptureBrushPath{{{1, 1}, {5, 5}}};
    base.markerLine = CaptureMarkerLine{{3, 3}, {9, 9}};
    base.mosaicStroke = CaptureMosaicStroke{{{7, 7}, {8, 9}}};
    base.text = "secret";
    base.numberMarkType = CaptureNumberMarkType::number;
    base.numberSequenceIndex = 3;
    base.numberSequenceGroupID = platform::Uuid::random();
    base.numberDisplayText = "3";
    using Edit = std::function<void(CaptureAnnotation&)>;
    // Each edit must set a value that the base does not have, or it changes nothing. Several steps
    // are tiny on purpose: a rotation of 0.0004 would vanish from a key written with three
    // decimals. A new field that affects the picture needs its own row, as nothing here detects
    // one that is left out.
    const std::vector<std::pair<const char*, Edit>> edits = {
        {"kind", [](auto& a) { a.kind = Kind::rectangle; }},
        {"x", [](auto& a) { a.rect.origin.x += 0.25; }},
        {"y", [](auto& a) { a.rect.origin.y += 1; }},
        {"width", [](auto& a) { a.rect.size.width += 0.5; }},
        {"height", [](auto& a) { a.rect.size.height -= 1; }},
        {"rotation", [](auto& a) { a.rotationAngle = 0.0004; }},
        {"stroke colour", [](auto& a) { a.style.strokeColor.green += 0.001; }},
        {"stroke width", [](auto& a) { a.style.strokeWidth += 0.001; }},
        {"pattern", [](auto& a) { a.style.strokePattern = CaptureStrokePattern::dashLong; }},
        {"fill", [](auto& a) { a.style.fillEnabled = true; }},
        {"fill colour", [](auto& a) { a.style.fillColor.alpha = 0.5; }},
        {"corner radius", [](auto& a) { a.style.cornerRadius = 4; }},
        {"text size", [](auto& a) { a.style.textSize = 25; }},
        {"font", [](auto& a) { a.style.textFontFamily = "Noto Sans"; }},
        {"bold", [](auto& a) { a.style.textBold = true; }},
        {"italic", [](auto& a) { a.style.textItalic = true; }},
        {"outline", [](auto& a) { a.style.textOutlineEnabled = true; }},
        {"outline colour", [](auto& a) { a.style.textOutlineColor.red = 0.2; }},
        {"outline width", [](auto& a) { a.style.textOutlineWidth = 3; }},
        {"redaction type", [](auto& a) { a.mosaicRedaction->type = Type::gaussianBlur; }},
        {"redaction value", [](auto& a) { a.mosaicRedaction->value = 9; }},
        {"no redaction", [](auto& a) { a.mosaicRedaction.reset(); }},
        {"arrow start", [](auto& a) { a.arrowLine->start.x += 1; }},
        {"arrow control", [](auto& a) { a.arrowLine->control.y += 1; }},
        {"arrow end", [](auto& a) { a.arrowLine->end.x -= 1; }},
        {"arrow start type", [](auto& a) { a.arrowLine->startArrowType = CaptureArrowType::dot; }},
        {"arrow end type", [](auto& a) { a.arrowLine->endArrowType = CaptureArrowType::bar; }},
        {"brush point", [](auto& a) { a.brushPath->points[1].y += 0.5; }},
        {"brush point added",
         [](auto& a) {
             // Leaves the existing points alone and lengthens the path, so a key made from the
             // first points alone would be caught.
             a.brushPath->points.push_back({6, 6});
         }},
        {"marker start", [](auto& a) { a.markerLine->start.x += 1; }},
        {"marker end", [](auto& a) { a.markerLine->end.y += 1; }},
        {"mosaic point", [](auto& a) { a.mosaicStroke->points[0].x += 0.1; }},
        {"text", [](auto& a) { a.text = "secreT"; }},
        {"number type", [](auto& a) { a.numberMarkType = CaptureNumberMarkType::check; }},
        {"number", [](auto& a) { a.numberSequenceIndex = 4; }},
        {"manual number", [](auto& a) { a.numberSequenceIsManual = true; }},
        {"number group", [](auto& a) { a.numberSequenceGroupID = platform::Uuid::random(); }},
        {"number text", [](auto& a) { a.numberDisplayText = "03"; }},
    };
    const std::string key = annotationCacheSignature(base);
    for (const auto& [name, edit] : edits) {
        // Every edit starts from a fresh copy of the base, so one change cannot hide that another
        // is missing from the key.
        CaptureAnnotation changed = base;
        edit(changed);
        EXPECT_NE(annotationCacheSignature(changed), key) << name;
    }
    // The magnifier fields count for a magnifier.
    CaptureAnnotation magnifier = testing::shape(Kind::magnifier, Rect(0, 0, 50, 50));
    // Zoom and shape are each changed on their own copy of the same magnifier, so either one alone
    // must be enough to change the key.
    CaptureAnnotation zoomed = magnifier;
    zoomed.magnifierZoom = 3;
    EXPECT_NE(annotationCacheSignature(magnifier), annotationCacheSignature(zoomed));
    CaptureAnnotation round = magnifier;
    round.magnifierShape = CaptureMagnifierShape::circle;
    EXPECT_NE(annotationCacheSignature(magnifier), annotationCacheSignature(round));
    // A watermark signs its whole spec.
    CaptureAnnotation watermark;
    watermark.kind = Kind::watermark;
    watermark.watermark = WatermarkSpec();
    CaptureAnnotation retexted = watermark;
    retexted.watermark->template_ = "confidential";
    EXPECT_NE(annotationCacheSignature(watermark), annotationCacheSignature(retexted));
    // The id is not part of it: equal content, equal key.
    CaptureAnnotation twin = base;
    // The annotation's own id is left out of the key while the number group's id is part of it, as
    // the edit of the group above shows.
    twin.id = platform::Uuid::random();
    EXPECT_EQ(annotationCacheSignature(twin), key);
}

// Two images made by the same call must still get different keys, while a copy of an Image keeps
// the key of its source. Composites can then be reused for the same background and not for another
// of equal size.
TEST(RedactionCacheKeys, BackgroundsAndMasks) {
    const Image one = testing::patternImage(64, 48);
    const Image other = testing::patternImage(64, 48);
    // Same size, different pixels: different backgrounds.
    EXPECT_NE(backgroundCacheKey(one), backgroundCacheKey(other));
    EXPECT_EQ(backgroundCacheKey(one), backgroundCacheKey(Image(one)));
    // A reverse search limited to position 0 can match only at the start, so this tests the
    // prefix: the pixel size, followed by a part that tells images of that size apart.
    EXPECT_EQ(backgroundCacheKey(one).rfind("bg:64x48#", 0), 0u);

    const CaptureAnnotation a = mosaicRect(Rect(1, 2, 3, 4), Type::gaussianBlur, 5);
    // A mask lists the ids of the annotations it erases. Two of these masks name the annotation in
    // the key, and the third names an id that is not in the list.
    EraserMask m1{platform::Uuid::random(), Rect(0, 0, 5, 5), {a.id}};
    EraserMask m2{platform::Uuid::random(), Rect(9, 9, 5, 5), {a.id}};
    const EraserMask unrelated{platform::Uuid::random(), Rect(0, 0, 5, 5), {platform::Uuid::random()}};
    const std::string bg = backgroundCacheKey(one);
    EXPECT_EQ(mosaicCompositeCacheKey(bg, {a}, {}).find("mask"), std::string::npos);
    // A mask for other annotations adds no entry: the key ends in the bare seven-character
    // heading. Without any masks even the heading is absent.
    const std::string onlyUnrelated = mosaicCompositeCacheKey(bg, {a}, {unrelated});
    EXPECT_EQ(onlyUnrelated.substr(onlyUnrelated.size() - 7), "|masks:");
    // The order of the masks must not matter, so that a reordered list still finds the cached
    // composite.
    EXPECT_EQ(mosaicCompositeCacheKey(bg, {a}, {m1, m2}), mosaicCompositeCacheKey(bg, {a}, {m2, m1}));
    // Keeps the id of the first mask and shifts it by one point, which shows that the key holds
    // the mask's rectangle and not just its id.
    EraserMask nudged = m1;
    nudged.rect.origin.x += 1;
    EXPECT_NE(mosaicCompositeCacheKey(bg, {a}, {m1, m2}), mosaicCompositeCacheKey(bg, {a}, {nudged, m2}));
    EXPECT_NE(mosaicCompositeCacheKey(bg, {a}, {}),
              mosaicCompositeCacheKey(backgroundCacheKey(other), {a}, {}));
}

TEST(RedactionImageCache, KeepsBothLimitsEvictingTheLeastRecentlyUsed) {
    struct Entry {
        Image image;
    };
    // Room for 3 entries and for 120000 bytes, which is three tiles of 100 by 100 pixels at 4
    // bytes each. With such tiles both limits are reached together.
    BoundedImageCache<int, Entry> cache({3, 3 * 100 * 100 * 4});
    const Image tile = testing::solidImage(100, 100, Qt::red);
    for (int i = 0; i < 3; ++i) cache.insert(i, {tile});
    // A find counts as a use. Entry 1 thereby becomes the oldest, and the insertion of 3 pushes it
    // out instead of 0.
    ASSERT_TRUE(cache.find(0));  // 0 is now the most recent
    cache.insert(3, {tile});
    EXPECT_FALSE(cache.contains(1));
    EXPECT_TRUE(cache.contains(0));
    // Bytes bind before the count does.
    cache.insert(4, {testing::solidImage(100, 200, Qt::red)});
    EXPECT_LE(cache.bytes(), cache.limits().maxBytes);
    EXPECT_EQ(cache.count(), 2u);
    // One entry beyond the whole budget is kept alone, for the frame that needs it.
    cache.insert(5, {testing::solidImage(300, 300, Qt::red)});
    EXPECT_EQ(cache.count(), 1u);
    EXPECT_TRUE(cache.contains(5));
    // The exception lasts until the next insertion, when the oversized entry is the older one and
    // is dropped.
    cache.insert(6, {tile});
    EXPECT_FALSE(cache.contains(5));
    // A guess at what comes next goes in behind what is in use, and goes first.
    cache.insert(7, {tile});
    cache.insert(8, {tile});
    // The cache holds 6, 7 and 8 at this point, so 6 makes room for the guess. The guess still
    // ranks behind 7 and 8, and the insertion of 10 therefore removes 9 and spares 7.
    cache.insertLeastRecent(9, {tile});
    EXPECT_TRUE(cache.contains(9));
    EXPECT_TRUE(cache.contains(8));
    EXPECT_TRUE(cache.contains(7));
    cache.insert(10, {tile});
    EXPECT_FALSE(cache.contains(9));
    EXPECT_TRUE(cache.contains(7));
}

// What a preview shows is what the final image will show, pixel for pixel within the
// rounding of the blur's edge.
TEST(RedactionPreview, EqualsTheFinalImageInItsArea) {
    // The existing annotations are already committed. The draft is the redaction still being drawn
    // on top of them.
    struct Case {
        const char* name;
        int scale;
        std::vector<CaptureAnnotation> existing;
        CaptureAnnotation draft;
    };
    // The cases vary what tends to break agreement: grid alignment, rotation, strokes, the edge of
    // the image, other annotations below and the pixel scale. The edge case overhangs the
    // selection on two sides, starting at x = -10 and reaching y = 520 in a selection 500 points
    // high.
    const std::vector<Case> cases = {
        {"blur rectangle", 1, {}, mosaicRect(Rect(40, 60, 300, 180), Type::gaussianBlur, 8)},
        {"mosaic rectangle off the grid", 1, {}, mosaicRect(Rect(43, 17, 251, 133), Type::pixelMosaic, 10)},
        {"rotated mosaic",
         1,
         {},
         [] {
             auto a = mosaicRect(Rect(200, 100, 200, 120), Type::pixelMosaic, 7);
             a.rotationAngle = 0.4;
             return a;
         }()},
        {"blur stroke", 1, {}, mosaicStroke({{50, 50}, {200, 90}, {320, 40}}, Type::gaussianBlur, 6)},
        {"blur at the selection's edge", 1, {}, mosaicRect(Rect(-10, 400, 200, 120), Type::gaussianBlur, 12)},
        {"blur over annotations",
         1,
         {testing::shape(Kind::rectangle, Rect(60, 80, 150, 100), 6),
          mosaicRect(Rect(150, 120, 120, 90), Type::gaussianBlur, 10)},
         mosaicRect(Rect(100, 100, 260, 150), Type::gaussianBlur, 5)},
        {"mosaic at scale 2", 2, {}, mosaicRect(Rect(41, 33, 160, 90), Type::pixelMosaic, 9)},
        {"blur at scale 2", 2, {}, mosaicRect(Rect(41, 33, 160, 90), Type::gaussianBlur, 9)},
    };
    for (const Case& c : cases) {
        // A new view for each case, so no cached image from an earlier case can answer for this
        // one.
        RedactionFixture f(c.scale);
        f.view().setAnnotations(c.existing);
        auto preview = f.view().annotationLayers().mosaicDraftPreview(c.draft);
        ASSERT_TRUE(preview) << c.name;
        // The draft goes last, as it would once committed, so the final render redacts the
        // existing annotations beneath it too.
        std::vector<CaptureAnnotation> all = c.existing;
        all.push_back(c.draft);
        // The preview comes as a pair: the image and the view rectangle it is to be drawn in. All
        // comparisons below are limited to that rectangle.
        const Rect D = preview->second;
        // On screen: the preview drawn through the draft's outline over what lies below it.
        const Image below = f.finalPixels(c.existing, D);
        const double s = below.pixelWidth() / D.width();
        // Moves the draft from selection coordinates into coordinates that start at the corner of
        // D. If D started at (77, 113), a rectangle at (40, 60) in the selection at (37, 53) would
        // move by (-40, -60) and land at (0, 0). The scale then turns points into pixels.
        const auto outline =
            redactionOutline(c.draft.offsetBy(f.sel.minX() - D.minX(), f.sel.minY() - D.minY()), s, s);
        const auto shown = composeRedactionPreview(below, preview->first, outline, D.size);
        ASSERT_TRUE(shown) << c.name;
        const Image expected = f.finalPixels(all, D);
        // The images must be equally wide before their pixels can be compared, so a mismatch ends
        // the test here.
        ASSERT_EQ(shown->pixelWidth(), expected.pixelWidth()) << c.name;
        // Mosaics agree exactly; a blur differs by at most 3 levels where the final render repeats
        // the edge of its working area.
        EXPECT_EQ(testing::differingPixels(*shown, expected, 3), 0) << c.name;
        // And the redaction did something.
        EXPECT_GT(testing::differingPixels(*shown, below, 3), shown->pixelWidth() * shown->pixelHeight() / 20)
            << c.name;
    }
}

// The composite of committed redactions (local route) is the final image in its area too.
TEST(RedactionPreview, CommittedCompositeEqualsTheFinalImage) {
    RedactionFixture f;
    // The mosaic overlaps the ellipse listed before it, so the composite must contain the
    // ellipse's redacted pixels and not just those of the desktop.
    const std::vector<CaptureAnnotation> list = {testing::shape(Kind::ellipse, Rect(30, 40, 200, 150), 5),
                                                 mosaicRect(Rect(100, 90, 200, 100), Type::pixelMosaic, 6),
                                                 mosaicRect(Rect(260, 200, 150, 150), Type::gaussianBlur, 7)};
    f.view().setAnnotations(list);
    auto composite = f.view().annotationLayers().mosaicPreviewComposite(list, true);
    ASSERT_TRUE(composite);
    const Image expected = f.finalPixels(list, composite->second);
    // Allows one pixel in a thousand to differ by more than the tolerance, where the draft
    // previews above allow none.
    EXPECT_LE(testing::differingPixels(composite->first, expected, 3),
              composite->first.pixelWidth() * composite->first.pixelHeight() / 1000);
    // A second request is a hit.
    const auto usage = f.view().annotationLayers().redactionCacheUsage();
    f.view().annotationLayers().mosaicPreviewComposite(list, true);
    EXPECT_EQ(f.view().annotationLayers().redactionCacheUsage().compositeEntries, usage.compositeEntries);
}

// A long drag mints a key per step; every cache stays within its entry limit and budget.
TEST(RedactionPreview, CachesStayWithinTheirBudgetsThroughALongDrag) {
    RedactionFixture f(1, Rect(0, 0, 1000, 800));
    f.view().setAnnotations({testing::shape(Kind::rectangle, Rect(10, 10, 100, 100), 4)});
    // Counts the steps at which the draft cache did not grow. Each step asks for a new size and so
    // for a new entry, which means that no growth implies something was evicted.
    int evicted = 0;
    size_t previous = 0;
    for (int i = 0; i < 160; ++i) {
        const Type type = i % 2 ? Type::gaussianBlur : Type::pixelMosaic;
        // The draft grows from 20 by 10 points to 656 by 328 at the last step, so later entries
        // weigh far more than early ones and the byte limit is exercised along with the count.
        f.view().annotationLayers().mosaicDraftPreview(
            mosaicRect(Rect(100, 100, 20 + i * 4, 10 + i * 2), type, 6));
        if (i % 16 == 0) {
            std::vector<CaptureAnnotation> moved = {mosaicRect(Rect(i, 300, 150, 80), Type::pixelMosaic, 6)};
            f.view().annotationLayers().mosaicPreviewComposite(moved, i % 2);
        }
        // Checked at every step and not just at the end, because a cache that overshoots for a
        // while and shrinks later would break its limit too.
        const auto u = f.view().annotationLayers().redactionCacheUsage();
        ASSERT_LE(u.draftPreviewEntries, kMosaicDraftPreviewCacheLimits.maxEntries);
        ASSERT_LE(u.draftPreviewBytes, kMosaicDraftPreviewCacheLimits.maxBytes);
        ASSERT_LE(u.redactedBaseEntries, kMosaicDraftRedactedBaseCacheLimits.maxEntries);
        ASSERT_LE(u.redactedBaseBytes, kMosaicDraftRedactedBaseCacheLimits.maxBytes);
        ASSERT_LE(u.compositeEntries, kMosaicCompositeCacheLimits.maxEntries);
        ASSERT_LE(u.compositeBytes, kMosaicCompositeCacheLimits.maxBytes);
        if (u.draftPreviewEntries <= previous) ++evicted;
        previous = u.draftPreviewEntries;
    }
    // The cache must have been full for well over half of the 160 steps. Otherwise the limits
    // above would have held merely because they were not reached.
    EXPECT_GT(evicted, 90);
    // Erased annotations on their own images, one per annotation: bounded as well.
    for (int i = 0; i < 150; ++i) {
        const CaptureAnnotation box = testing::shape(Kind::rectangle, Rect(i * 5, 20, 120, 90), 4);
        // The mask names the box and lies inside it, and both move 5 points a step. Every box is a
        // new annotation, so each call needs its own image.
        const EraserMask mask{platform::Uuid::random(), Rect(i * 5 + 10, 30, 20, 20), {box.id}};
        ASSERT_TRUE(f.view().annotationLayers().outsideMaskedAnnotationImage(box, {mask}));
        const auto u = f.view().annotationLayers().redactionCacheUsage();
        ASSERT_LE(u.outsideMaskedEntries, kOutsideMaskedAnnotationCacheLimits.maxEntries);
        ASSERT_LE(u.outsideMaskedBytes, kOutsideMaskedAnnotationCacheLimits.maxBytes);
    }
}

TEST(RedactionPreview, AReplacedBackgroundDropsEveryComposite) {
    RedactionFixture f;
    const std::vector<CaptureAnnotation> list = {mosaicRect(Rect(10, 10, 100, 60), Type::gaussianBlur, 6)};
    f.view().setAnnotations(list);
    // Adds up the three caches whose images are computed from the background, so zero means that
    // all of them are empty.
    auto nonEmpty = [&] {
        const auto u = f.view().annotationLayers().redactionCacheUsage();
        return u.compositeEntries + u.draftPreviewEntries + u.redactedBaseEntries;
    };
    // Fills the caches again before each kind of replacement, since the one before has emptied
    // them. The ASSERT macros return from the lambda alone, which is why it returns nothing, and
    // the test itself goes on.
    auto fill = [&] {
        ASSERT_TRUE(f.view().annotationLayers().mosaicPreviewComposite(list, true));
        ASSERT_TRUE(f.view().annotationLayers().mosaicDraftPreview(
            mosaicRect(Rect(200, 200, 50, 50), Type::pixelMosaic, 5)));
        // Proves there is something to drop. Without it the zero expected after a replacement
        // could be met by caches that were empty all along.
        ASSERT_GT(nonEmpty(), 0u);
    };
    const std::string oldKey = f.view().annotationLayers().mosaicCompositeCacheKey(list, f.background);
    fill();
    // The new image has the same pixel and point size as the old one, so a comparison of sizes
    // could not notice the change.
    const Image refreshed = testing::patternImage(1000, 800, platform::Size(1000, 800));
    f.view().setBackgroundImage(refreshed);
    EXPECT_EQ(nonEmpty(), 0u);
    EXPECT_NE(f.view().annotationLayers().mosaicCompositeCacheKey(list, refreshed), oldKey);
    fill();
    // This call passes the selection's rectangle along with the new background, and dropping the
    // composites is expected of this form too.
    f.view().replaceBackground(testing::patternImage(1000, 800, platform::Size(1000, 800)), f.sel);
    EXPECT_EQ(nonEmpty(), 0u);
    fill();
    // The empty set is written with its type to choose the form that takes annotation ids, since
    // bare braces would not say which one is meant.
    f.view().replaceBackground(testing::patternImage(1000, 800, platform::Size(1000, 800)),
                               std::unordered_set<platform::Uuid>{});
    EXPECT_EQ(nonEmpty(), 0u);
    fill();
    f.view().replaceDocument(testing::patternImage(1000, 800, platform::Size(1000, 800)), list, {}, {},
                             f.sel);
    EXPECT_EQ(nonEmpty(), 0u);
}

// Recognises a plain cover: every pixel equals the first one, and that one is fully opaque. The
// image must have at least one pixel, because the first is read before the loops start.
bool isOpaqueAndUniform(const Image& image) {
    const platform::RGBA8 first = image.pixel(0, 0);
    for (int y = 0; y < image.pixelHeight(); ++y)
        for (int x = 0; x < image.pixelWidth(); ++x)
            if (image.pixel(x, y) != first || first.a != 255) return false;
    return true;
}

// Each preview route names itself in its diagnostic events: the local preview over the desktop
// or over a base it burns the others into, the full-image preview of a blur rectangle over
// nothing yet, and a base that cannot be read.
TEST(RedactionPreview, RoutesWriteTheirEvents) {
    struct Case {
        const char* name;
        std::vector<CaptureAnnotation> existing;
        CaptureAnnotation draft;
        std::vector<std::string> events;  // in order, the ones always written
        std::string detail;               // a part of the render's detail
    };
    // Covers (150, 150) to (210, 210) and so overlaps the drafts, which reach from (100, 100) to
    // (220, 180). The draft has to redact a picture that already contains it.
    const CaptureAnnotation below = mosaicRect(Rect(150, 150, 60, 60), Type::pixelMosaic, 8);
    // The route depends on both the type and what lies below. With nothing below, a pixel mosaic
    // takes the local route and a blur rectangle the full-image one, while the same blur over an
    // existing redaction goes through a base.
    const std::vector<Case> cases = {
        {"local preview",
         {},
         mosaicRect(Rect(100, 100, 120, 80), Type::pixelMosaic, 6),
         {"local-preview-redacted-crop-render", "local-preview-render"},
         "redactedCache=miss"},
        {"local preview with base",
         {below},
         mosaicRect(Rect(100, 100, 120, 80), Type::gaussianBlur, 6),
         {"local-preview-with-base-redacted-crop-render", "local-preview-with-base-render"},
         "existing=1 redaction=gaussianBlur:6"},
        {"full-image draft preview",
         {},
         mosaicRect(Rect(100, 100, 120, 80), Type::gaussianBlur, 6),
         {"full-image-draft-preview-render"},
         "kind=mosaicRectangle existing=0 redaction=gaussianBlur:6 drawRect="},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        // A new view starts with cold caches, which the expected text redactedCache=miss relies
        // on.
        RedactionFixture f;
        f.view().setAnnotations(c.existing);
        std::vector<std::string> events;
        std::string renderDetail;
        // The observer must be in place before the preview is requested, as the events are
        // reported during that call.
        f.view().annotationLayers().setMosaicPerformanceEventObserver(
            [&](std::string_view event, std::string_view detail) {
                // A find that returns 0 means the name starts with the text, so names beginning
                // with local-base or reset are dropped, as are names that contain cache or
                // composite anywhere. What is left is the route's own events, in order.
                if (event.find("local-base") != 0 && event.find("cache") == std::string_view::npos &&
                    event.find("reset") != 0 && event.find("composite") == std::string_view::npos)
                    events.emplace_back(event);
                // Takes the detail from the final render and not from the crop before it:
                // local-preview-render qualifies, local-preview-redacted-crop-render does not.
                if (event.ends_with("-render") && event.find("crop") == std::string_view::npos)
                    renderDetail = detail;
            });
        ASSERT_TRUE(f.view().annotationLayers().mosaicDraftPreview(c.draft));
        EXPECT_EQ(events, c.events);
        EXPECT_NE(renderDetail.find(c.detail), std::string::npos) << renderDetail;
    }
    RedactionFixture f;
    std::vector<std::string> events;
    // No filter this time: the failed crop must be the only event of the whole call, so nothing
    // may be reported as rendered.
    f.view().annotationLayers().setMosaicPerformanceEventObserver(
        [&](std::string_view event, std::string_view) { events.emplace_back(event); });
    f.view().annotationLayers().localRedactionPreview(
        mosaicRect(Rect(100, 100, 120, 80), Type::gaussianBlur, 6), testing::patternImage(33, 21), "odd");
    EXPECT_EQ(events, std::vector<std::string>{"local-preview-crop-failed"});
}

// What cannot be computed is covered, never shown clear.
TEST(RedactionPreview, FailsClosed) {
    const CaptureAnnotation draft = mosaicRect(Rect(100, 100, 120, 80), Type::gaussianBlur, 6);
    {
        // A base that does not fit the canvas cannot be redacted.
        RedactionFixture f;
        // The failure must still produce a preview. An empty result would leave the draft's area
        // uncovered on screen, so the image returned has to be a solid cover.
        auto preview =
            f.view().annotationLayers().localRedactionPreview(draft, testing::patternImage(33, 21), "odd");
        ASSERT_TRUE(preview);
        EXPECT_TRUE(isOpaqueAndUniform(preview->first));
    }
    {
        // Nothing to compute a redaction from: the draft and every committed redaction cover.
        testing::OverlayFixture bare;
        // This view gets no background image. The selection starts at (0, 0), so annotation and
        // view coordinates are the same in this block.
        bare.view->lockSelection(Rect(0, 0, 600, 500));
        auto preview = bare.view->annotationLayers().mosaicDraftPreview(draft);
        ASSERT_TRUE(preview);
        EXPECT_TRUE(isOpaqueAndUniform(preview->first));

        bare.view->setAnnotations({draft});
        QImage target(1000, 800, QImage::Format_ARGB32_Premultiplied);
        // The alpha of 0 makes the canvas fully transparent, so an opaque pixel found later can
        // only come from the drawing.
        target.fill(QColor(255, 0, 0, 0));
        {
            // The inner block ends the painter before the pixels are read, as a QImage should not
            // be inspected while it is still being painted on.
            QPainter painter(&target);
            platform::GraphicsContext g(painter, 800);
            bare.view->annotationLayers().drawAnnotationsInOrderWithRedactionComposites(g, std::nullopt,
                                                                                        std::nullopt);
        }
        // The middle of the draft is (160, 140) in view coordinates. The canvas counts rows from
        // the top, so the height is flipped.
        const QColor inside = target.pixelColor(160, 800 - 140);
        EXPECT_EQ(inside.alpha(), 255);
        EXPECT_EQ(target.pixelColor(10, 10).alpha(), 0);  // outside the redaction: untouched
    }
}

// The overlay's own partial renders fail (as the renderer does when a redaction cannot be
// applied): the moving slice, the magnifier lens and the colour sampler each fall back to
// something that keeps the redaction, never to the clear background. Each case counts the
// places inside the mosaic's outline (view coordinates) that show the background's pixel.
struct FailedRenderCase {
    // Also becomes the suffix of the test's name, where GoogleTest accepts letters, digits and
    // underscores but no spaces.
    const char* name;
    // Drives one path and returns the number of places that show the background. The rectangle
    // passed in is in view coordinates, and the test expects 0.
    std::function<int(RedactionFixture&, const Rect& mosaic)> clearPlaces;
};

class FailedPartialRenders : public ::testing::TestWithParam<FailedRenderCase> {};

// Pixels of the drawn frame inside `r` (inset) that equal the background's.
int clearPixelsInFrame(RedactionFixture& f, const Rect& r) {
    // Both images are brought to the same format without alpha, so the comparison sees colours
    // alone.
    const QImage frame = f.view().grab().toImage().convertToFormat(QImage::Format_RGB32);
    const QImage plain = f.background.qimage().convertToFormat(QImage::Format_RGB32);
    int clear = 0;
    // Leaves out a border of 3 points, so whatever is drawn along the outline does not affect the
    // count.
    const Rect inner = r.insetBy(3, 3);
    // View row y is image row 799 - y: the lowest row of the view, y = 0, is the last of the 800
    // image rows.
    for (int y = int(inner.minY()); y < int(inner.maxY()); ++y)
        for (int x = int(inner.minX()); x < int(inner.maxX()); ++x)
            clear += frame.pixel(x, 800 - 1 - y) == plain.pixel(x, 800 - 1 - y);
    return clear;
}

TEST_P(FailedPartialRenders, NoPixelInsideTheMosaicIsTheBackground) {
    RedactionFixture f;
    // A mosaic over most of the selection (selection-local (20, 20, 600, 400)).
    f.view().setAnnotations({mosaicRect(Rect(20, 20, 600, 400), Type::pixelMosaic, 8)});
    // The stage is made to fail after the annotations are set and before the path runs, so the
    // renders started by the path meet the failure.
    f.view().annotationLayers().setFailingRenderStage(LongImageRenderStage::annotationRegionImage);
    // Shifts the mosaic by the selection's origin, from (20, 20) to (57, 73), because the paths
    // read the view's own pixels.
    const Rect mosaic = Rect(20, 20, 600, 400).offsetBy(f.sel.minX(), f.sel.minY());
    EXPECT_EQ(GetParam().clearPlaces(f, mosaic), 0);
}

INSTANTIATE_TEST_SUITE_P(
    Paths, FailedPartialRenders,
    ::testing::Values(FailedRenderCase{"MovingSlice",
                                       [](RedactionFixture& f, const Rect& mosaic) {
                                           // The mosaic must be selectable by the tool that is on
                                           // before it can be dragged, and index 0 is the one
                                           // annotation the test has set.
                                           f.view().toolSwitcher().activateShapeTool(Kind::mosaicRectangle);
                                           f.view().setSelectedAnnotationIndex(0);
                                           const Point c = mosaic.center();
                                           // Pressing at the centre keeps clear of the corners and
                                           // edges, so the drag moves the mosaic instead of
                                           // resizing it.
                                           f.view().mouseDown(testing::mouseAt(c.x, c.y));
                                           f.view().mouseDragged(testing::mouseAt(c.x + 4, c.y + 2));
                                           // Makes sure that a move is really under way. Otherwise
                                           // the frame would show an ordinary drawing and the
                                           // count would say nothing about the moving slice.
                                           EXPECT_EQ(f.view().interactionMode(),
                                                     SelectionOverlayView::InteractionMode::movingShape);
                                           // The mosaic has followed the pointer by (4, 2), so the
                                           // pixels are counted at its new place.
                                           return clearPixelsInFrame(f, mosaic.offsetBy(4, 2));
                                       }},
                      FailedRenderCase{"MagnifierLens",
                                       [](RedactionFixture& f, const Rect& mosaic) {
                                           CaptureAnnotation lens;
                                           lens.kind = Kind::magnifier;
                                           // Lies well inside the mosaic, which reaches from (20,
                                           // 20) to (620, 420) in the same coordinates, so what
                                           // the lens magnifies should be redacted.
                                           lens.rect = Rect(250, 150, 120, 100);
                                           lens.magnifierZoom = 2;
                                           // With no border of its own, the lens puts nothing but
                                           // magnified content into the counted area.
                                           lens.style.strokeWidth = 0;
                                           // Appends the lens to the current list, which places it
                                           // above the mosaic that the test has already set.
                                           auto list = f.view().annotations();
                                           list.push_back(lens);
                                           f.view().setAnnotations(list);
                                           return clearPixelsInFrame(f, mosaic);
                                       }},
                      FailedRenderCase{
                          "ColourSamplerValueAndLoupe",
                          [](RedactionFixture& f, const Rect& mosaic) {
                              f.view().toolSwitcher().toggleEyedropperTool();
                              const QImage plain = f.background.qimage();
                              int clear = 0;
                              for (int i = 0; i < 40; ++i) {
                                  // Forty points on a diagonal through the mosaic. The last one,
                                  // at i = 39, is 575.5 points right of its corner and 370.75
                                  // above it, still inside the 600 by 400 area.
                                  const Point p(mosaic.minX() + 10 + 14.5 * i, mosaic.minY() + 10 + 9.25 * i);
                                  f.view().updateColorSample(p);
                                  const QColor under = plain.pixelColor(int(p.x), int(800 - p.y));
                                  // Compares in whole levels from 0 to 255, since the sampled
                                  // colour holds fractions. No colour at all counts as different.
                                  const auto same = [&](const std::optional<platform::Color>& c) {
                                      return c && std::lround(c->red * 255) == under.red() &&
                                             std::lround(c->green * 255) == under.green() &&
                                             std::lround(c->blue * 255) == under.blue();
                                  };
                                  clear += same(f.view().colorSamplerLoupe().sampledColor());
                                  const auto loupe = f.view().colorSamplerPixels().gridSource(
                                      f.view().colorSamplerLoupe().sampledPointerPoint());
                                  // A loupe without a source counts as a clear place, so the case
                                  // cannot pass simply because nothing was available to sample.
                                  clear +=
                                      !loupe || same(f.view().colorSamplerPixels().sampledColor(*loupe, p));
                              }
                              return clear;
                          }}),
    [](const auto& row) { return std::string(row.param.name); });

TEST(RedactionGeometry, RectanglesOfThePreviews) {
    // A blur reads pixels beyond its area, here three times its value: 5 gives 15. A mosaic keeps
    // a margin of 1 even for the value 0.
    EXPECT_EQ(redactionMargin(Type::gaussianBlur, 5), 15);
    EXPECT_EQ(redactionMargin(Type::pixelMosaic, 0), 1);
    // With blocks of 8 points the left edge moves outwards from 13 to 8, a multiple of the block
    // size, so the preview starts at a block's edge.
    EXPECT_EQ(mosaicGridAlignedRect(Rect(13, 20, 10, 10), 8, Rect(0, 0, 100, 100)).minX(), 8);
    // At two pixels per point, 10.3 is pixel 20.6 and rounds down to 20, and the far edge 15.3 is
    // 30.6 and rounds up to 31. Back in points this is 10 to 15.5, a width of 5.5.
    EXPECT_EQ(pixelAlignedRect(Rect(10.3, 10.3, 5, 5), {100, 100}, {200, 200}, Rect(0, 0, 100, 100)),
              Rect(10, 10, 5.5, 5.5));
    // A rectangle wholly outside the bounds comes back as it was, while cropping an image outside
    // its area, below, yields nothing.
    EXPECT_EQ(pixelAlignedRect(Rect(300, 300, 5, 5), {100, 100}, {200, 200}, Rect(0, 0, 100, 100)),
              Rect(300, 300, 5, 5));
    EXPECT_FALSE(cropImage(testing::patternImage(50, 50), Rect(60, 60, 10, 10)));
    // A one-point stroke is a dot; a stroke without points has no outline.
    auto dot = redactionOutline(mosaicStroke({{20, 20}}, Type::pixelMosaic, 4, 10), 1, 1);
    ASSERT_TRUE(dot);
    EXPECT_NEAR(dot->boundingBox().width(), 10, 0.01);
    EXPECT_FALSE(redactionOutline(mosaicStroke({}, Type::pixelMosaic, 4), 1, 1));
}

TEST(EraserComposite, ClipRectsCropsAndCorners) {
    struct Case {
        Kind kind;
        double width;
        double outset;
    };
    // The margin depends on the kind and the stroke width. The rectangle of width 2 grows by 6 on
    // each side, from (100, 100, 50, 40) to (94, 94, 62, 52). The arrow needs far more, 28 at
    // width 3 and 60 at width 10.
    for (auto [kind, width, outset] : {Case{Kind::arrowLine, 3, 28},
                                       {Kind::arrowLine, 10, 60},
                                       {Kind::text, 5, 10},
                                       {Kind::rectangle, 2, 6}}) {
        const CaptureAnnotation a = testing::shape(kind, Rect(100, 100, 50, 40), width);
        EXPECT_EQ(eraserCompositeClipRect(a, a.rect), a.rect.insetBy(-outset, -outset)) << int(kind);
    }
    CaptureAnnotation turned = mosaicRect(Rect(0, 0, 100, 20), Type::pixelMosaic, 5);
    // A turn this small counts as none, so the clip is the plain rectangle with its margin of 6.
    turned.rotationAngle = 0.0005;
    EXPECT_EQ(eraserCompositeClipRect(turned, turned.rect), turned.rect.insetBy(-6, -6));
    // Now the clip must hold the turned shape. Its height is about 100 * sin 0.5 + 20 * cos 0.5,
    // or 65.5, where the unturned clip is 32 high.
    turned.rotationAngle = 0.5;
    EXPECT_GT(eraserCompositeClipRect(turned, turned.rect).height(), 60);

    // A quarter turn about the centre (1, 1) carries the corner (0, 0) to (2, 0), which fixes both
    // the direction of rotation and which corner comes first.
    const auto corners = rotatedCorners(Rect(0, 0, 2, 2), M_PI / 2);
    EXPECT_NEAR(corners[0].x, 2, 1e-9);
    EXPECT_NEAR(corners[0].y, 0, 1e-9);

    const Image image = testing::patternImage(200, 100, platform::Size(100, 50));
    auto crop = pixelAlignedCrop(image, Rect(10.2, 5.3, 20, 10));
    ASSERT_TRUE(crop);
    // Two pixels per point and rows counted from the top. Horizontally 20.4 to 60.4 widens to 20
    // to 61, so 41 pixels. Vertically the top edge is 50 - 15.3 = 34.7 points down, and 69.4 to
    // 89.4 widens to 69 to 90, so 21 pixels.
    EXPECT_EQ(crop->pixelRect, Rect(20, 69, 41, 21));
    // The same whole pixels expressed in points, with y upwards again: the last row ends at 90 of
    // 100, so y is 10 / 2 = 5.
    EXPECT_EQ(crop->drawRect, Rect(10, 5, 20.5, 10.5));
    // Equal sizes let the crop be drawn back into its rectangle without being stretched.
    EXPECT_EQ(crop->image.pointSize(), crop->drawRect.size);
}

TEST(EraserComposite, ACompositeFollowsTheDocumentEvenUnannounced) {
    RedactionFixture f;
    CaptureAnnotation box = testing::shape(Kind::rectangle, Rect(10, 10, 100, 100), 6);
    f.view().setAnnotations({box});
    const std::vector<EraserMask> masks = {{platform::Uuid::random(), Rect(20, 20, 30, 30), {box.id}}};
    auto first = f.view().annotationLayers().eraserMaskedComposite(masks, f.sel);
    ASSERT_TRUE(first);
    // Another rectangle with the same revision: the cached entry.
    auto again = f.view().annotationLayers().eraserMaskedComposite(masks, Rect(0, 0, 10, 10));
    ASSERT_TRUE(again);
    EXPECT_TRUE(again->image.isSameImage(first->image));
    // The document changed: a new composite, whatever the revision says.
    box.rect.origin.x += 30;
    // The masks stay the same and the annotation alone has moved, so a new image can be due to
    // nothing but the changed document.
    f.view().setAnnotations({box});
    auto moved = f.view().annotationLayers().eraserMaskedComposite(masks, f.sel);
    ASSERT_TRUE(moved);
    EXPECT_FALSE(moved->image.isSameImage(first->image));
    // Inside the mask the rectangle's edge is gone and the desktop shows.
    const Image plain = pixelAlignedCrop(f.background, f.sel)->image;
    // The selection is 500 pixels high at scale 1, so the row is flipped. The point (30, 32) lies
    // within the mask, which covers (20, 20) to (50, 50).
    EXPECT_EQ(moved->image.pixel(30, 500 - 32), plain.pixel(30, 500 - 32));
}

TEST(RedactionRoutes, GeometryChangesBeyondAThousandth) {
    RedactionFixture f;
    CaptureAnnotation a = mosaicStroke({{10, 10}, {60, 60}}, Type::pixelMosaic, 5);
    a.rotationAngle = 0;
    f.view().setAnnotations({a});
    // Takes the current annotations as the starting geometry for the comparisons below, so it must
    // come after they are set.
    f.view().annotationLayers().beginMosaicGeometryEditing();
    struct Case {
        SelectionOverlayView::InteractionMode mode;
        std::function<void(CaptureAnnotation&)> edit;
        bool changed;
    };
    using M = SelectionOverlayView::InteractionMode;
    // Each mode is paired with a change to the geometry it edits: 0.0005 is below the threshold,
    // while 0.002 and 0.01 are above it. In the annotating mode even a shift of 50 points does not
    // count, because no existing shape is being edited.
    const std::vector<Case> cases = {
        {M::rotatingMosaicRectangle, [](auto& x) { x.rotationAngle = 0.0005; }, false},
        {M::rotatingMosaicRectangle, [](auto& x) { x.rotationAngle = 0.002; }, true},
        {M::resizingShape, [](auto& x) { x.rect.origin.x += 0.0005; }, false},
        {M::resizingShape, [](auto& x) { x.rect.size.width += 0.01; }, true},
        {M::movingShape, [](auto& x) { x.mosaicStroke->points[1].y += 0.01; }, true},
        {M::movingShape, [](auto& x) { x.mosaicStroke->points[1].y += 0.0005; }, false},
        {M::annotating, [](auto& x) { x.rect.origin.x += 50; }, false},
    };
    for (const Case& c : cases) {
        // Every case edits a copy of the original and not the result of the case before, so small
        // changes do not add up and each one is measured from the same start.
        CaptureAnnotation edited = a;
        c.edit(edited);
        f.view().setAnnotations({edited});
        f.view().setInteractionMode(c.mode);
        EXPECT_EQ(f.view().annotationLayers().mosaicGeometryChanged(0), c.changed) << int(c.mode);
    }
}

}  // namespace
}  // namespace tarnix
