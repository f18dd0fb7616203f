/*
 * Paints a magnifier by choosing a small source rectangle near the annotation's centre, fetching
 * its pixels and drawing them enlarged under a clip, then stroking the border. The geometry is
 * worked out in canvas space with the offset added, and the offset is taken off again before
 * pixels are fetched or drawn. Both drawing overloads end in the one taking a callback, so the
 * pixels need not come from a whole image.
 */
#include "annotation/magnifier.h"

#include <algorithm>
#include <cmath>

namespace tarnix::CaptureAnnotationRenderer {

namespace {

// The pixels of an image under a y-up rectangle of its pixel grid, cut to the image; null
// when nothing of it lies inside.
platform::Image crop(const platform::Image& image, const platform::Rect& r) {
    if (image.isNull() || r.isNull()) return {};
    const platform::Rect integral = r.integral();
    const double height = image.pixelHeight();
    // Mirrors the y-up rectangle into top-left rows: in an image 100 pixels high, y 10 to 30
    // becomes rows 70 to 90.
    platform::Rect imageRect(integral.minX(), height - integral.maxY(), integral.width(), integral.height());
    imageRect = imageRect.intersection(platform::Rect(0, 0, image.pixelWidth(), height));
    if (imageRect.isNull() || imageRect.width() < 1 || imageRect.height() < 1) return {};
    auto cropped = image.cropped(
        {int(imageRect.minX()), int(imageRect.minY()), int(imageRect.width()), int(imageRect.height())});
    return cropped ? *cropped : platform::Image();
}

}  // namespace

// Snaps to the nearest of 1.5, 2, 3 and 4. The strict comparison leaves a tie at the lower step,
// so 2.5 gives 2; anything above 4 gives 4.
double magnifierZoomStep(double z) {
    double step = 1.5;
    for (double candidate : {2.0, 3.0, 4.0}) {
        if (std::fabs(candidate - z) < std::fabs(step - z)) step = candidate;
    }
    return step;
}

std::optional<MagnifierGeometry> magnifierGeometry(const platform::Rect& R, double zoom,
                                                   const platform::Rect& B, double s, double l) {
    // Written as negated comparisons so that a NaN size is rejected along with zero and negative
    // ones.
    if (!(R.size.width > 0) || !(R.size.height > 0)) return std::nullopt;
    const double z = magnifierZoomStep(zoom);
    const platform::Size S(R.width() / z, R.height() / z);

    const double x0 = R.midX() - S.width / 2;
    const double x1 = x0 - s / z;
    // The sideways shift is all or nothing: it applies only if the shifted source fits the canvas
    // horizontally and R lies strictly inside it; otherwise the source stays centred.
    const bool shifted =
        x1 >= B.minX() && x1 + S.width <= B.maxX() && R.minX() > B.minX() && R.maxX() < B.maxX();
    const double x = shifted ? x1 : x0;
    const double y = R.midY() - S.height / 2;

    const platform::Rect Q(x, y, S.width, S.height);
    // Rounding outward to whole pixels can cross a fractional canvas edge, hence the second
    // intersection.
    const platform::Rect C = Q.intersection(B).integral().intersection(B);
    if (C.isNull() || !(C.width() > 0) || !(C.height() > 0)) return std::nullopt;

    const platform::Rect meet = R.intersection(B);
    const platform::Rect V = meet.isNull() ? R : meet;
    // Equals the zoom step unless the source is under one pixel wide; the floor of 1 then limits
    // the enlargement.
    const double kx = R.width() / std::max(S.width, 1.0);
    const double ky = R.height() / std::max(S.height, 1.0);
    const platform::Size D(C.width() * kx, C.height() * ky);

    double dx;
    // A source cut off by the canvas edge is pinned to the visible edge. With R from -90 to 110 at
    // zoom 2 and the canvas starting at 0, Q is -40 to 60 and C is 0 to 60, so drawing starts at 0
    // instead of -10.
    if (C.minX() <= B.minX() && Q.minX() < B.minX()) {
        dx = V.minX();
    } else if (C.maxX() >= B.maxX() && Q.maxX() > B.maxX()) {
        dx = V.maxX() - D.width;
    } else {
        // Makes up for the outward rounding: if C starts 0.25 before Q at zoom 2, the destination
        // starts 0.5 before R, keeping the enlarged pixels in place.
        dx = R.minX() + (C.minX() - Q.minX()) * kx;
    }
    double dy;
    if (C.minY() <= B.minY() && Q.minY() < B.minY()) {
        dy = V.minY();
    } else if (C.maxY() >= B.maxY() && Q.maxY() > B.maxY()) {
        dy = V.maxY() - D.height;
    } else {
        dy = R.minY() + (C.minY() - Q.minY()) * ky;
    }
    return MagnifierGeometry{C, platform::Rect(dx, dy + l, D.width, D.height)};
}

void drawMagnifier(const CaptureAnnotation& annotation, platform::GraphicsContext& context,
                   const platform::Image& sourceImage, double scaleX, double scaleY, double offsetX,
                   double offsetY, double canvasWidth, double canvasHeight) {
    drawMagnifier(
        annotation, context, [&](const platform::Rect& r) { return crop(sourceImage, r); }, scaleX, scaleY,
        offsetX, offsetY, canvasWidth, canvasHeight);
}

void drawMagnifier(const CaptureAnnotation& annotation, platform::GraphicsContext& context,
                   const std::function<platform::Image(const platform::Rect&)>& sourcePixels, double scaleX,
                   double scaleY, double offsetX, double offsetY, double canvasWidth, double canvasHeight) {
    const platform::Rect r = annotation.rect.standardized();
    if (!(r.width() > 0) || !(r.height() > 0)) return;
    const platform::Rect R(r.minX() * scaleX, r.minY() * scaleY, r.width() * scaleX, r.height() * scaleY);
    const bool circle = annotation.magnifierShape == CaptureMagnifierShape::circle;
    const auto geometry = magnifierGeometry(
        R.offsetBy(offsetX, offsetY), annotation.magnifierZoom.value_or(kMagnifierDefaultZoom),
        platform::Rect(0, 0, canvasWidth, canvasHeight), kMagnifierSourceShift * scaleX,
        kMagnifierDestinationLift * scaleY);

    context.saveGState();
    // The clip is needed because the destination can reach past R after rounding, pinning or the
    // lift.
    context.clipToPath(circle ? platform::Path::ellipse(R) : platform::Path::rect(R),
                       platform::FillRule::nonZero);
    // Without geometry or pixels the inside is left as it was, but the border is still drawn.
    if (geometry) {
        const platform::Image pixels = sourcePixels(geometry->source.offsetBy(-offsetX, -offsetY));
        if (!pixels.isNull()) {
            context.setInterpolation(false);
            context.drawImage(pixels, geometry->destination.offsetBy(-offsetX, -offsetY));
        }
    }
    context.restoreGState();

    const double border = (scaleX + scaleY) / 2 * annotation.style.strokeWidth;
    if (border > 0) {
        context.saveGState();
        // A stroke straddles its path, so insetting by half the width puts its outer edge on R.
        const platform::Rect inset = R.insetBy(border / 2, border / 2);
        if (!inset.isNull()) {
            context.setStrokeColor(annotation.style.strokeColor);
            context.setLineWidth(border);
            context.setLineDash(0, {});
            context.strokePath(circle ? platform::Path::ellipse(inset) : platform::Path::rect(inset));
        }
        context.restoreGState();
    }
}

}  // namespace tarnix::CaptureAnnotationRenderer
