/*
 * Draws a list of annotations in order into one bitmap, so each one lands on top of the result of
 * those before it. An annotation that no mask lists goes straight into the bitmap. One that is
 * listed takes a detour through a temporary duplicate, where its masked pixels are cleared before
 * the duplicate is painted back. Both routes share the same per-annotation dispatch, which picks
 * the pixels that redactions and magnifiers read.
 */
#include "annotation/eraser_masking.h"

#include "annotation/annotation_drawing.h"
#include "annotation/magnifier.h"
#include "annotation/redaction_effects.h"

namespace tarnix::CaptureAnnotationRenderer {

void drawAnnotationInList(const CaptureAnnotation& a, size_t index, platform::BitmapContext& context,
                          const platform::Image& source, double sx, double sy, double ox, double oy,
                          double cw, double ch) {
    if (isRedaction(a)) {
        // Gets no source image: its input is what context holds at this moment, so the call must
        // come after everything below it is drawn.
        drawRedaction(a, context, std::nullopt, sx, sy, ox, oy, ch);
    } else if (a.kind == CaptureAnnotationKind::magnifier && index > 0) {
        // The pixels it enlarges as drawn so far (a copy of just those); the reference image's
        // when no copy can be made.
        const auto drawnSoFar = [&](const platform::Rect& r) {
            if (auto pixels = regionImage(context, r)) return *pixels;
            platform::Image whole = source;
            const platform::Rect cut =
                r.integral().intersection(platform::Rect(0, 0, whole.pixelWidth(), whole.pixelHeight()));
            if (cut.isNull() || cut.isEmpty()) return platform::Image();
            // The crop counts rows from the top while cut has y up, hence the flip: in an image
            // 100 pixels high, a cut from y 10 to 30 starts at row 70.
            auto part = whole.cropped({int(cut.minX()), int(whole.pixelHeight() - cut.maxY()),
                                       int(cut.width()), int(cut.height())});
            return part ? *part : platform::Image();
        };
        drawMagnifier(a, context.context(), drawnSoFar, sx, sy, ox, oy, cw, ch);
    } else {
        drawAnnotation(a, context.context(), source, sx, sy, ox, oy, cw, ch);
    }
}

void drawAnnotations(const std::vector<CaptureAnnotation>& annotations, const std::vector<EraserMask>& masks,
                     platform::BitmapContext& context, const platform::Image& source, double sx, double sy,
                     double ox, double oy, std::optional<double> canvasWidth,
                     std::optional<double> canvasHeight) {
    // A region render passes the whole image's size here, since its context covers only part of
    // that canvas.
    const double cw = canvasWidth.value_or(context.pixelWidth());
    const double ch = canvasHeight.value_or(context.pixelHeight());
    for (size_t i = 0; i < annotations.size(); ++i) {
        const CaptureAnnotation& a = annotations[i];
        std::vector<const EraserMask*> own;
        for (const auto& m : masks)
            if (m.affectedAnnotationIDs.contains(a.id)) own.push_back(&m);
        if (own.empty()) {
            drawAnnotationInList(a, i, context, source, sx, sy, ox, oy, cw, ch);
            continue;
        }
        // Duplicated inside the loop so the layer includes every earlier annotation; an older copy
        // would paint over them when drawn back.
        auto layer = context.duplicate();
        if (!layer) {
            // A redaction is never skipped: without its layer it is drawn unmasked, which hides
            // more, never less.
            if (isRedaction(a)) drawAnnotationInList(a, i, context, source, sx, sy, ox, oy, cw, ch);
            continue;
        }
        platform::BitmapContext& l = **layer;
        l.context().setInterpolation(false);
        drawAnnotationInList(a, i, l, source, sx, sy, ox, oy, cw, ch);

        platform::GraphicsContext& lc = l.context();
        lc.saveGState();
        lc.setBlendMode(platform::BlendMode::clear);
        for (const EraserMask* m : own) {
            platform::Rect r = m->rect.standardized();
            platform::Rect px =
                platform::Rect(r.origin.x * sx, r.origin.y * sy, r.size.width * sx, r.size.height * sy)
                    .standardized();
            // Grown by one annotation point per side: with sx 2, x 10 and width 20 give pixels 20
            // to 60, cleared from 18 to 62.
            lc.fillRect(platform::Rect(px.origin.x - sx, px.origin.y - sy, px.size.width + 2 * sx,
                                       px.size.height + 2 * sy));
        }
        lc.restoreGState();

        platform::GraphicsContext& cc = context.context();
        cc.saveGState();
        // Normal blending lets the cleared, transparent pixels keep what context already shows;
        // copying would punch holes there.
        cc.setBlendMode(platform::BlendMode::normal);
        cc.setInterpolation(false);
        cc.drawImage(l.takeImage(l.pointSize()),
                     platform::Rect(0, 0, context.pixelWidth(), context.pixelHeight()));
        cc.restoreGState();
    }
}

}  // namespace tarnix::CaptureAnnotationRenderer
