// The editing scene's layers: an effect (mosaic, blur, magnifier, marker, or an annotation cut
// by an eraser mask) over its whole region, and, for tiles drawn over transparency, blocks of
// plain annotations with their text rasters.

#include <algorithm>
#include <cmath>

#include "annotation/annotation_drawing.h"
#include "annotation/editing_scene.h"
#include "annotation/eraser_masking.h"
#include "annotation/redaction_effects.h"

namespace tarnix::CaptureAnnotationRenderer {

using platform::Rect;
using Stage = LongImageRenderStage;

namespace {

// Renders the layers an editing scene stacks, each as an image with the region it fills and the
// area it covers. Annotations arrive in image points with y down, so a method moves them to its
// region's origin and mirrors them, because the bitmaps are drawn with y up. The three effect
// methods take the assembled picture beneath as P; renderPiece picks the changed part, the overlay
// or the whole region. They are const and return their counts in the piece, since execute may run
// them on workers. renderOrdinaryLayer and drawTextRaster instead write metrics_, the layer cache
// and the text rasters without a lock, so calls to them must not overlap.
std::unexpected<LongImageRenderError> failure(Stage stage) {
    return std::unexpected(LongImageRenderError::at(stage));
}

// Mask rectangles moved into a region and mirrored within its height.
std::vector<EraserMask> masksInRegion(const std::vector<EraserMask>* masks, const Rect& R) {
    // A null pointer stands for an annotation without masks and gives an empty list. Masks are
    // moved but not cut to the region, so a result may reach past its edges.
    std::vector<EraserMask> moved;
    if (!masks) return moved;
    for (EraserMask m : *masks) {
        const Rect r = m.rect.standardized();
        // With R at (100, 200), 50 x 80, a mask at (110, 210), 20 x 10, lands at x = 10 and y = 80
        // - (220 - 200) = 60.
        m.rect = Rect(r.minX() - R.minX(), R.height() - (r.maxY() - R.minY()), r.width(), r.height());
        moved.push_back(std::move(m));
    }
    return moved;
}

}  // namespace

// Draws the effect into a bitmap that already holds its input, so the result is the input and the
// effect together. P is taken by value so that its pixels can be reused without a copy.
std::expected<EditingScene::Piece, LongImageRenderError> EditingScene::renderEffectLayer(
    int g, Piece P, const Rect& R) const {
    Piece out;

    const CaptureAnnotation a = annotations_[g].offsetBy(-R.minX(), -R.minY()).flippedVertically(R.height());
    auto own = masksByID_.find(annotations_[g].id);
    const std::vector<EraserMask> masks = masksInRegion(own == masksByID_.end() ? nullptr : &own->second, R);
    // A marker takes the untouched source pixels of the region as its reference picture. If the
    // crop fails, the assembled input serves instead, and readsInput then makes the bitmap a copy.
    std::optional<platform::Image> cut;
    if (a.kind == CaptureAnnotationKind::marker) {
        if (auto c = croppedImage(source_, R, CropStages::source())) cut = *c;
    }
    platform::Image img = std::move(P.image);
    if (img.isNull()) return failure(Stage::annotationRegionSource);
    // Both scales are taken before the image may be moved into the context, because img must not
    // be read after that.
    const double px = img.pixelWidth() / std::max(1.0, img.pointSize().width);
    const double py = img.pixelHeight() / std::max(1.0, img.pointSize().height);
    // The effect is drawn over its input. A redaction reads the pixels it covers from the
    // bitmap it draws on, so the input itself is drawn on; anything that reads the input as a
    // separate picture (a magnifier, an erased annotation) draws on a copy.
    const bool readsInput = !cut && (!masks.empty() || !isRedaction(a));
    auto ctx = readsInput ? platform::BitmapContext::createCopying(img)
                          : platform::BitmapContext::createAdopting(std::move(img));
    if (!ctx) return failure(Stage::annotationRegionContext);
    (*ctx)->context().setInterpolation(false);
    // The region's lower left corner in image pixels, y counted from the bottom: with an image
    // 1000 points high, R.maxY() = 300 and a scale of 2, oy is (1000 - 300) * 2 = 1400.
    const double ox = R.minX() * scaleX_, oy = (imageBounds_.height() - R.maxY()) * scaleY_;
    const double cw = source_.pixelWidth(), ch = source_.pixelHeight();
    // When img was adopted and there is no cut, this refers to a moved-from image. That case is a
    // redaction without masks, whose branch below does not use the reference; a new branch that
    // reads it must also set readsInput.
    const platform::Image& reference = cut ? *cut : img;
    if (!masks.empty())
        drawAnnotations({a}, masks, **ctx, reference, px, py, ox, oy, cw, ch);
    else if (isRedaction(a))
        drawRedaction(a, **ctx, std::nullopt, px, py, ox, oy, ch);
    else
        drawAnnotation(a, (*ctx)->context(), reference, px, py, ox, oy, cw, ch);
    out.image = (*ctx)->takeImage((*ctx)->pointSize());
    if (out.image.isNull()) return failure(Stage::annotationRegionImage);
    out.rect = R;
    out.coverage = P.coverage.unionWith(R);
    ++out.counts.annotationDraws;
    ++out.counts.effectRenders;
    return out;
}

// The layer of a mosaic or blur again where its input changed: the effect drawn over the
// prefix of node.part alone, whose part inside the changed rectangle replaces the same pixels
// of a copy of the stale layer. The part reads its input far enough around the change (a
// cell, or the blur's reach) that those pixels come out as over the whole region; outside the
// change the layer's pixels are what they were.
std::expected<EditingScene::Piece, LongImageRenderError> EditingScene::renderEffectLayerPart(
    int g, Piece P, const Node& node) const {
    Piece out;

    if (!node.stale || !node.part) return failure(Stage::annotationRegionSource);
    // The stale layer was handed to this piece alone: its image is drawn on in place.
    StaleLayer& stale = *node.stale;
    // S is the area read and drawn again, R the whole layer. The annotation and the offsets below
    // are relative to S, the final image to R.
    const Rect& S = *node.part;
    const Rect& R = node.rect;
    const CaptureAnnotation a = annotations_[g].offsetBy(-S.minX(), -S.minY()).flippedVertically(S.height());
    if (P.image.isNull() || stale.entry.image.isNull()) return failure(Stage::annotationRegionSource);
    // A redaction reads what it covers from the bitmap it draws on: the input itself.
    auto ctx = platform::BitmapContext::createAdopting(std::move(P.image));
    if (!ctx) return failure(Stage::annotationRegionContext);
    (*ctx)->context().setInterpolation(false);
    const double ox = S.minX() * scaleX_, oy = (imageBounds_.height() - S.maxY()) * scaleY_;
    drawRedaction(a, **ctx, std::nullopt, scaleX_, scaleY_, ox, oy, source_.pixelHeight());
    Entry part;
    part.image = (*ctx)->takeImage(S.size);
    part.rect = S;
    if (part.image.isNull()) return failure(Stage::annotationRegionImage);

    const Rect staleCoverage = stale.entry.coverage;
    auto whole = platform::BitmapContext::createAdopting(std::move(stale.entry.image));
    if (!whole) return failure(Stage::annotationRegionContext);
    platform::GraphicsContext& c = (*whole)->context();
    c.setInterpolation(false);
    // Clamping widens the change to whole pixels, so the clip falls on pixel edges and no border
    // pixel is half replaced.
    const platform::PixelRect u = pixelRect(clampedToImageBounds(stale.changed.intersection(R)));
    const platform::PixelRect r = pixelRect(R);
    c.saveGState();
    // The clip is mirrored into the layer's y-up pixels: with r.y = 512, r.height = 256, u.y = 600
    // and u.height = 40, it starts at 768 - 640 = 128.
    c.clipToRect(Rect(u.x - r.x, (r.y + r.height) - (u.y + u.height), u.width, u.height));
    // Copy mode replaces the stale pixels. Normal blending would let them show through wherever
    // the new part is not opaque.
    c.setBlendMode(platform::BlendMode::copy);
    if (auto d = draw(part, **whole, R); !d) return std::unexpected(d.error());
    c.restoreGState();
    out.image = (*whole)->takeImage(R.size);
    if (out.image.isNull()) return failure(Stage::annotationRegionImage);
    out.rect = R;
    out.coverage = staleCoverage.unionWith(P.coverage);
    ++out.counts.annotationDraws;
    ++out.counts.effectRenders;
    ++out.counts.effectPartRenders;
    return out;
}

// Draws the effect on a bitmap of its own and uses P as a picture to read, so the layer holds the
// effect without what lies beneath it.
std::expected<EditingScene::Piece, LongImageRenderError> EditingScene::renderOverlayEffectLayer(
    int g, const Piece& P, const Rect& R) const {
    const CaptureAnnotation a = annotations_[g].offsetBy(-R.minX(), -R.minY()).flippedVertically(R.height());
    auto ctx = makeContext(R);
    if (!ctx) return std::unexpected(ctx.error());
    const platform::Image& img = P.image;
    if (img.isNull()) return failure(Stage::annotationRegionSource);
    const double ox = R.minX() * scaleX_, oy = (imageBounds_.height() - R.maxY()) * scaleY_;
    const double cw = source_.pixelWidth(), ch = source_.pixelHeight();
    platform::GraphicsContext& layer = (*ctx)->context();
    if (isRedaction(a)) {
        // The bitmap holds nothing to redact, so the input is passed as a separate picture, unlike
        // in renderEffectLayer.
        drawRedaction(a, **ctx, img, scaleX_, scaleY_, ox, oy, ch);
    } else if (a.kind == CaptureAnnotationKind::marker && a.markerLine) {
        std::optional<platform::Image> cut;
        if (auto c = croppedImage(source_, R, CropStages::source())) cut = *c;
        // The marker is drawn over a copy of the input, so that its colour mixes with what is
        // beneath. The copy is then clipped to the stroke's outline, which keeps the rest of the
        // input out of the layer.
        auto markerCtx = platform::BitmapContext::createCopying(img);
        if (!markerCtx) return failure(Stage::annotationRegionContext);
        (*markerCtx)->context().setInterpolation(false);
        const double px = img.pixelWidth() / std::max(1.0, img.pointSize().width);
        const double py = img.pixelHeight() / std::max(1.0, img.pointSize().height);
        drawAnnotation(a, (*markerCtx)->context(), cut ? *cut : img, px, py, ox, oy, cw, ch);
        const platform::Image marker = (*markerCtx)->takeImage(img.pointSize());
        if (marker.isNull()) return failure(Stage::annotationRegionSource);
        // The stroke width in pixels uses the mean of both scales: a width of 10 at scales 2 and 2
        // gives 4 * 10 * 0.5 = 20.
        const double w = (scaleX_ + scaleY_) * a.style.strokeWidth * 0.5;
        const platform::Point s(a.markerLine->start.x * scaleX_, a.markerLine->start.y * scaleY_);
        const platform::Point e(a.markerLine->end.x * scaleX_, a.markerLine->end.y * scaleY_);
        platform::Path outline;
        // Ends that practically coincide give a line without direction, so the outline is a dot as
        // wide as the stroke.
        if (std::hypot(e.x - s.x, e.y - s.y) < 0.001) {
            outline = platform::Path::ellipse(Rect(s.x - w / 2, s.y - w / 2, w, w));
        } else {
            platform::Path line;
            line.moveTo(s);
            line.lineTo(e);
            platform::Path::StrokeOptions stroke;
            stroke.width = w;
            stroke.cap = platform::LineCap::round;
            outline = line.strokedOutline(stroke);
        }
        layer.saveGState();
        layer.clipToPath(outline);
        layer.drawImage(marker, Rect(0, 0, (*ctx)->pixelWidth(), (*ctx)->pixelHeight()));
        layer.restoreGState();
    } else {
        drawAnnotation(a, layer, img, scaleX_, scaleY_, ox, oy, cw, ch);
    }
    auto own = masksByID_.find(annotations_[g].id);
    if (own != masksByID_.end()) {
        layer.saveGState();
        // Clear mode cuts the erased parts out of the finished effect, so this must come after the
        // drawing above.
        layer.setBlendMode(platform::BlendMode::clear);
        // Each hole is grown by one point on every side: at scale 2, a mask from x = 10, 20 wide,
        // clears from pixel 18 over 44 pixels.
        for (const EraserMask& m : masksInRegion(&own->second, R))
            layer.fillRect(Rect(m.rect.minX() * scaleX_ - scaleX_, m.rect.minY() * scaleY_ - scaleY_,
                                m.rect.width() * scaleX_ + 2 * scaleX_,
                                m.rect.height() * scaleY_ + 2 * scaleY_));
        layer.restoreGState();
    }
    Piece out;
    ++out.counts.annotationDraws;
    ++out.counts.effectRenders;
    out.image = (*ctx)->takeImage(R.size);
    if (out.image.isNull()) return failure(Stage::annotationRegionImage);
    out.rect = R;
    out.coverage = P.coverage.unionWith(R);
    return out;
}

// Draws the annotations from lower up to, but not including, upper that touch tile t, leaving out
// effects. An empty optional means there is nothing to draw and is not an error.
std::expected<std::optional<EditingScene::Entry>, LongImageRenderError> EditingScene::renderOrdinaryLayer(
    int lower, int upper, const Rect& t) {
    const Key O = keyFor(lower, upper, false, false, t);
    if (auto hit = cachedEntry(O)) return std::optional<Entry>(*hit);
    std::vector<int> touching;
    Rect drawn = Rect::null();
    for (int i = lower; i < upper; ++i)
        if (!effectIndices_.contains(i) && visualBounds_[i].intersects(t)) {
            touching.push_back(i);
            drawn = drawn.unionWith(visualBounds_[i]);
        }
    if (touching.empty()) return std::optional<Entry>();
    // The bitmap is cut to what the annotations occupy in the tile, so the entry's rect may be
    // smaller than t while its coverage is still t.
    const Rect L = clampedToImageBounds(drawn.intersection(t));
    if (L.isEmpty()) return std::optional<Entry>();
    auto ctx = makeContext(L);
    if (!ctx) return std::unexpected(ctx.error());
    if (upper - lower > 8) {
        // The range splits at the largest power of two below its length: 9 gives 8 + 1, 16 gives 8
        // + 8, 40 gives 32 + 8. Appending an annotation thus leaves the earlier blocks with the
        // same bounds and keys, so they can come from the cache.
        int m = 8;
        while (m * 2 < upper - lower) m *= 2;
        // The lower half is drawn first, so that later annotations stay on top.
        for (auto [from, to] : {std::pair{lower, lower + m}, std::pair{lower + m, upper}}) {
            auto part = renderOrdinaryLayer(from, to, t);
            if (!part) return std::unexpected(part.error());
            if (*part)
                if (auto d = draw(**part, **ctx, L); !d) return std::unexpected(d.error());
        }
        platform::Image image = (*ctx)->takeImage(L.size);
        if (image.isNull()) return failure(Stage::annotationRegionImage);
        // The joined layer is returned without being stored; the blocks of at most eight beneath
        // it are what this method caches.
        Entry e;
        e.image = image;
        e.rect = L;
        e.coverage = t;
        return std::optional<Entry>(e);
    }
    for (int i : touching) {
        const CaptureAnnotation& a = annotations_[i];
        // Text rasters serve annotations past the last entry of effects_: if that is 5, text 7 may
        // use one and text 3 is drawn directly.
        if (effects_.empty() || effects_.back() < i) {
            auto handled = drawTextRaster(a, **ctx, L);
            if (!handled) return std::unexpected(handled.error());
            if (*handled) continue;
        }
        drawAnnotationInto(a, **ctx, L);
    }
    metrics_.annotationDraws += int64_t(touching.size());
    platform::Image image = (*ctx)->takeImage(L.size);
    if (image.isNull()) return failure(Stage::annotationRegionImage);
    return std::optional<Entry>(store(image, O, L, t));
}

// Draws a text from a cached picture of it. True means the text is dealt with, even if nothing of
// it shows in L; false asks the caller to draw it directly.
std::expected<bool, LongImageRenderError> EditingScene::drawTextRaster(const CaptureAnnotation& a,
                                                                       platform::BitmapContext& C,
                                                                       const Rect& L) {
    if (a.kind != CaptureAnnotationKind::text || a.numberMarkType || a.rotationAngle != 0 ||
        a.style.strokeColor.alpha != 1)
        return false;
    // The text is moved by whole pixels and keeps its fraction of a pixel. At scale 2, minX =
    // 10.25 gives ox = 10 and 15.25 gives 15, both leaving 0.25, so a text dragged by whole pixels
    // still matches its raster.
    const double ox = std::floor(a.rect.minX() * scaleX_) / scaleX_;
    const double oy = std::floor(a.rect.minY() * scaleY_) / scaleY_;
    const CaptureAnnotation u = a.offsetBy(-ox, -oy);
    const Rect need = L.offsetBy(-ox, -oy).intersection(visualBounds(u));
    if (need.isEmpty()) return true;
    ++clock_;
    const TextRaster* raster = nullptr;
    // A matching annotation is not enough: a raster cut to the image's bounds may lack the area
    // needed after a move, and is then rendered again.
    if (auto it = textRasters_.find(a.id);
        it != textRasters_.end() && it->second.annotation == u && it->second.rect.contains(need)) {
        it->second.access = clock_;
        ++metrics_.textRasterHits;
        raster = &it->second;
    } else {
        auto estimate = [&](const Rect& r) {
            const double rows = std::ceil(r.height() * scaleY_);
            // Rows are counted at 4 bytes a pixel, rounded up to 256 bytes: 200 pixels make 800
            // bytes, counted as 1024.
            const double rowBytes = std::ceil(std::ceil(r.width() * scaleX_) * 4 / 256) * 256;
            return rows * rowBytes;
        };
        Rect R = pixelAligned(visualBounds(u));
        // A text too large to keep whole is cut to the part inside the image; if that is still too
        // large, it is drawn directly.
        if (estimate(R) > double(kTextRasterByteLimit))
            R = pixelAligned(R.intersection(imageBounds_.offsetBy(-ox, -oy)));
        if (R.isEmpty() || estimate(R) > double(kTextRasterByteLimit)) return false;
        auto ctx = makeContext(R);
        if (!ctx) return std::unexpected(ctx.error());
        const CaptureAnnotation v = u.offsetBy(-R.minX(), -R.minY()).flippedVertically(R.height());
        drawAnnotation(v, (*ctx)->context(), source_, scaleX_, scaleY_, 0, 0, source_.pixelWidth(),
                       source_.pixelHeight());
        platform::Image image = (*ctx)->takeImage(R.size);
        if (image.isNull()) return false;
        // The limit is checked again with the bitmap's real row size, since the test above used an
        // estimate.
        const int64_t cost = int64_t(image.bytesPerRow()) * image.pixelHeight();
        if (cost > kTextRasterByteLimit) return false;
        // The old raster of this text goes first, so its bytes are not counted against the new one
        // when others are evicted.
        if (auto old = textRasters_.find(a.id); old != textRasters_.end()) {
            metrics_.textRasterBytes -= old->second.cost;
            textRasters_.erase(old);
        }
        // The least recently used rasters are dropped until the new one fits. Its cost is within
        // the limit, so the loop can end.
        while (metrics_.textRasterBytes + cost > kTextRasterByteLimit && !textRasters_.empty()) {
            auto oldest = std::min_element(
                textRasters_.begin(), textRasters_.end(),
                [](const auto& x, const auto& y) { return x.second.access < y.second.access; });
            metrics_.textRasterBytes -= oldest->second.cost;
            textRasters_.erase(oldest);
        }
        // The pointer leads into the map, so evictions must be done before this line and the entry
        // must stay until it is drawn below.
        raster = &(textRasters_[a.id] = TextRaster{u, R, image, cost, clock_});
        metrics_.textRasterBytes += cost;
        ++metrics_.textRasterRenders;
    }
    const Rect& R = raster->rect;
    // The needed area in raster pixels, y down, grown to whole pixels and then held within the
    // picture so that the crop stays in range.
    const Rect cut = Rect((need.minX() - R.minX()) * scaleX_, (need.minY() - R.minY()) * scaleY_,
                          need.width() * scaleX_, need.height() * scaleY_)
                         .integral()
                         .intersection(Rect(0, 0, raster->image.pixelWidth(), raster->image.pixelHeight()));
    if (cut.isEmpty()) return true;
    auto part =
        raster->image.cropped({int(cut.minX()), int(cut.minY()), int(cut.width()), int(cut.height())});
    if (!part) return true;
    const double x = cut.minX() + scaleX_ * (R.minX() + ox - L.minX());
    // The lower edge of the cut in L's y-up pixels: at scale 1, with L.maxY() = 100, R.minY() =
    // -2, oy = 40 and cut.maxY() = 20, it is 100 + 2 - 40 - 20 = 42. Rounding below removes
    // floating-point residue, so the text is copied pixel for pixel.
    const double y = scaleY_ * (L.maxY() - R.minY() - oy) - cut.maxY();
    C.context().drawImage(*part, Rect(std::round(x), std::round(y), cut.width(), cut.height()));
    return true;
}

}  // namespace tarnix::CaptureAnnotationRenderer
