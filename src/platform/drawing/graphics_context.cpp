/*
 * Builds vector paths and draws them, along with images, through a QPainter whose transform is
 * flipped so that y grows upward. Colours and line attributes wait in state_ until a fill or
 * stroke turns them into a brush or pen. Transform, clip, opacity and render hints live only in
 * the painter, while the blend mode is kept in both places. Saving and restoring must therefore
 * move the state stack and the painter's own stack together. Rectangle and ellipse drawing goes
 * through fillPath and strokePath, and image drawing flips y back locally, inside a save and
 * restore pair.
 */
#include "platform/drawing/graphics_context.h"

#include <QPaintDevice>
#include <QPainterPathStroker>
#include <algorithm>
#include <cmath>
#include <numbers>

#include "platform/drawing/qt_color.h"

namespace tarnix::platform {

namespace {

QTransform toQTransform(const AffineTransform& t) {
    return QTransform(t.a, t.b, t.c, t.d, t.tx, t.ty);
}

// Carries over the six affine entries only; the perspective column of the Qt matrix has no
// counterpart in AffineTransform.
AffineTransform fromQTransform(const QTransform& t) {
    return {t.m11(), t.m12(), t.m21(), t.m22(), t.dx(), t.dy()};
}

QRectF toQRect(const Rect& r) {
    Rect s = r.standardized();
    return QRectF(s.origin.x, s.origin.y, s.size.width, s.size.height);
}

Qt::FillRule toQt(FillRule rule) {
    return rule == FillRule::evenOdd ? Qt::OddEvenFill : Qt::WindingFill;
}

Qt::PenCapStyle toQt(LineCap cap) {
    switch (cap) {
        case LineCap::butt:
            return Qt::FlatCap;
        case LineCap::round:
            return Qt::RoundCap;
        case LineCap::square:
            return Qt::SquareCap;
    }
    return Qt::FlatCap;
}

Qt::PenJoinStyle toQt(LineJoin join) {
    switch (join) {
        case LineJoin::miter:
            // SVG semantics, which are Core Graphics': the limit is the miter length over the
            // line width, and a longer miter becomes a bevel (Qt::MiterJoin would clip it).
            return Qt::SvgMiterJoin;
        case LineJoin::round:
            return Qt::RoundJoin;
        case LineJoin::bevel:
            return Qt::BevelJoin;
    }
    return Qt::MiterJoin;
}

QPainter::CompositionMode toQt(BlendMode mode) {
    switch (mode) {
        case BlendMode::normal:
            return QPainter::CompositionMode_SourceOver;
        case BlendMode::multiply:
            return QPainter::CompositionMode_Multiply;
        case BlendMode::copy:
            return QPainter::CompositionMode_Source;
        case BlendMode::clear:
            return QPainter::CompositionMode_Clear;
        case BlendMode::destinationIn:
            return QPainter::CompositionMode_DestinationIn;
        case BlendMode::destinationOut:
            return QPainter::CompositionMode_DestinationOut;
        case BlendMode::sourceAtop:
            return QPainter::CompositionMode_SourceAtop;
    }
    return QPainter::CompositionMode_SourceOver;
}

// Qt measures dashes and their offset in line widths; the callers give absolute lengths. An
// odd list repeats once, as Core Graphics treats it, since Qt needs on/off pairs.
QList<qreal> dashesInWidths(const std::vector<double>& lengths, double width) {
    // A zero width has no unit to divide by, so the lengths pass through unchanged.
    double unit = width > 0 ? width : 1;
    QList<qreal> out;
    for (double l : lengths) out.append(std::max(l, 0.0) / unit);
    // With lengths 6, 2, 4 and width 2 the list is 3, 1, 2 and becomes 3, 1, 2, 3, 1, 2, so the
    // second round swaps the roles of dash and gap.
    if (out.size() % 2 == 1) out.append(out);
    return out;
}

// Gate for both pen and stroker: a list that is empty, sums to zero or holds a negative or
// non-finite length is not applied, and the line stays continuous. Single zeros are accepted, so
// 0, 4 passes.
bool usableDashes(const std::vector<double>& lengths) {
    if (lengths.empty()) return false;
    double total = 0;
    for (double l : lengths) {
        if (!std::isfinite(l) || l < 0) return false;
        total += l;
    }
    return total > 0;
}

}  // namespace

// ---- Path

Path Path::rect(const Rect& r) {
    Path p;
    p.addRect(r);
    return p;
}

Path Path::ellipse(const Rect& r) {
    Path p;
    p.addEllipse(r);
    return p;
}

Path Path::roundedRect(const Rect& r, double cornerWidth, double cornerHeight) {
    Path p;
    p.addRoundedRect(r, cornerWidth, cornerHeight);
    return p;
}

Path Path::polygon(const std::vector<Point>& points, bool closed) {
    Path p;
    for (size_t i = 0; i < points.size(); ++i) {
        if (i == 0)
            p.moveTo(points[i]);
        else
            p.lineTo(points[i]);
    }
    // An empty list leaves the path without elements, so boundingBox() gives the null rect.
    if (closed && !points.empty()) p.closeSubpath();
    return p;
}

void Path::moveTo(Point p) {
    path_.moveTo(p.x, p.y);
}
void Path::lineTo(Point p) {
    path_.lineTo(p.x, p.y);
}
void Path::quadTo(Point c, Point e) {
    path_.quadTo(c.x, c.y, e.x, e.y);
}
void Path::cubicTo(Point c1, Point c2, Point e) {
    path_.cubicTo(c1.x, c1.y, c2.x, c2.y, e.x, e.y);
}

void Path::addArc(Point center, double radius, double startAngle, double endAngle, bool clockwise) {
    constexpr double twoPi = 2 * std::numbers::pi;
    // The signed sweep is normalised to 0 to 2 pi when counter-clockwise and to -2 pi to 0 when
    // clockwise. More than a full turn in the requested direction is cut to one turn, so the
    // circle is not traced twice.
    double delta = endAngle - startAngle;
    if (!clockwise) {
        // fmod keeps the sign of its first argument, hence the added turn. From 350 to 10 degrees,
        // delta is -340 and becomes 20. An exact multiple of a turn in the wrong direction leaves
        // a zero sweep, not a full circle.
        if (delta >= twoPi)
            delta = twoPi;
        else if (delta < 0)
            delta = std::fmod(delta, twoPi) + (std::fmod(delta, twoPi) < 0 ? twoPi : 0);
    } else {
        // Mirror image of the branch above: from 10 to 350 degrees clockwise, delta is 340 and
        // becomes -20.
        if (delta <= -twoPi)
            delta = -twoPi;
        else if (delta > 0)
            delta = std::fmod(delta, twoPi) - (std::fmod(delta, twoPi) > 0 ? twoPi : 0);
    }
    Point first{center.x + radius * std::cos(startAngle), center.y + radius * std::sin(startAngle)};
    // Counts elements instead of calling isEmpty(), which is also true after a lone moveTo; that
    // point must still be joined to the arc. Without the explicit move, Qt would start an empty
    // path at (0, 0) and draw a stray line from there.
    if (path_.elementCount() == 0)
        path_.moveTo(first.x, first.y);
    else
        path_.lineTo(first.x, first.y);
    // Qt's angles run clockwise in these (y-up) numbers, so both angles change sign.
    QRectF box(center.x - radius, center.y - radius, 2 * radius, 2 * radius);
    // A counter-clockwise quarter from 0 to pi/2 is passed as start 0 and sweep -90 degrees, and
    // ends at center.y + radius, the top in y-up terms.
    path_.arcTo(box, -startAngle * 180 / std::numbers::pi, -delta * 180 / std::numbers::pi);
}

void Path::addRect(const Rect& r) {
    path_.addRect(toQRect(r));
}
void Path::addEllipse(const Rect& r) {
    path_.addEllipse(toQRect(r));
}

void Path::addRoundedRect(const Rect& r, double cornerWidth, double cornerHeight) {
    QRectF q = toQRect(r);
    // Each radius is limited on its own: corners of 30 by 30 on a 100 by 40 rectangle become 30 by
    // 20. If either radius ends up zero, the shape is a plain rectangle.
    double rx = std::clamp(cornerWidth, 0.0, q.width() / 2);
    double ry = std::clamp(cornerHeight, 0.0, q.height() / 2);
    if (rx <= 0 || ry <= 0)
        path_.addRect(q);
    else
        path_.addRoundedRect(q, rx, ry, Qt::AbsoluteSize);
}

void Path::addPath(const Path& other) {
    path_.addPath(other.path_);
}
void Path::closeSubpath() {
    path_.closeSubpath();
}

Rect Path::boundingBox() const {
    // A path holding only a moveTo has an element, so it gets a box at that point although
    // isEmpty() is true for it.
    if (path_.elementCount() == 0) return Rect::null();
    QRectF b = path_.boundingRect();
    return {b.x(), b.y(), b.width(), b.height()};
}

bool Path::contains(Point p, FillRule rule) const {
    // QPainterPath stores the fill rule itself, so the rule goes onto a copy and this path stays
    // unchanged. fillPath and clipToPath do the same, which means a rule already stored in a path
    // does not affect them.
    QPainterPath copy = path_;
    copy.setFillRule(toQt(rule));
    return copy.contains(QPointF(p.x, p.y));
}

Path Path::transformed(const AffineTransform& t) const {
    return Path(toQTransform(t).map(path_));
}

Path Path::strokedOutline(const StrokeOptions& o) const {
    QPainterPathStroker stroker;
    stroker.setWidth(o.width);
    stroker.setCapStyle(toQt(o.cap));
    stroker.setJoinStyle(toQt(o.join));
    stroker.setMiterLimit(o.miterLimit);
    if (usableDashes(o.dashes)) {
        stroker.setDashPattern(dashesInWidths(o.dashes, o.width));
        // The phase needs the same unit as the pattern: a phase of 3 at width 2 becomes 1.5.
        stroker.setDashOffset(o.width > 0 ? o.dashPhase / o.width : o.dashPhase);
    }
    QPainterPath out = stroker.createStroke(path_);
    // The outline can overlap itself at joins and crossings; under the odd-even rule those
    // overlaps would turn into holes.
    out.setFillRule(Qt::WindingFill);
    return Path(std::move(out));
}

// ---- GraphicsContext

GraphicsContext::GraphicsContext(QPainter& painter, double deviceHeight) : painter_(painter) {
    // Qt applies the left factor first: y becomes deviceHeight - y, then the transform the painter
    // arrived with takes effect. At height 100, y = 0 lands on 100, the bottom edge, and y = 100
    // on 0. ctm() relies on base_ staying as set here.
    base_ = QTransform(1, 0, 0, -1, 0, deviceHeight) * painter_.transform();
    painter_.setTransform(base_);
    painter_.setRenderHint(QPainter::Antialiasing, true);
    painter_.setRenderHint(QPainter::SmoothPixmapTransform, true);
    // Brings the painter in line with the default blend in state_, whatever mode it had before.
    applyBlend();
}

void GraphicsContext::saveGState() {
    stack_.push_back(state_);
    painter_.save();
}

void GraphicsContext::restoreGState() {
    // An unmatched call is ignored. Passing it on would pop a painter state saved by someone
    // outside this context.
    if (stack_.empty()) return;
    // No applyBlend() is needed afterwards, as the painter's restore brings back the composition
    // mode that matches the popped state.
    state_ = std::move(stack_.back());
    stack_.pop_back();
    painter_.restore();
}

void GraphicsContext::translate(double dx, double dy) {
    painter_.translate(dx, dy);
}
void GraphicsContext::scale(double sx, double sy) {
    painter_.scale(sx, sy);
}
void GraphicsContext::rotate(double radians) {
    painter_.rotate(radians * 180 / std::numbers::pi);
}

AffineTransform GraphicsContext::ctm() const {
    // The painter holds user transform times base_, so multiplying by the inverse of base_ on the
    // right leaves the user part: identity at first, and tx = 10, ty = 5 after translate(10, 5).
    return fromQTransform(painter_.transform() * base_.inverted());
}

void GraphicsContext::clipToRect(const Rect& r) {
    painter_.setClipRect(toQRect(r), Qt::IntersectClip);
}

void GraphicsContext::clipToPath(const Path& path, FillRule rule) {
    QPainterPath p = path.qpath();
    p.setFillRule(toQt(rule));
    painter_.setClipPath(p, Qt::IntersectClip);
}

void GraphicsContext::clipOutRect(const Rect& r) {
    // Everything the device can show, in user space, with the rectangle cut out of it.
    QPaintDevice* device = painter_.device();
    QRectF deviceRect(0, 0, device ? device->width() : 0, device ? device->height() : 0);
    // Uniting with the rectangle keeps it wholly inside the outer one. A part sticking out would
    // be covered only once and so be let through by the odd-even rule.
    QRectF user = painter_.transform().inverted().mapRect(deviceRect).united(toQRect(r));
    user.adjust(-1, -1, 1, 1);
    QPainterPath p;
    p.addRect(user);
    p.addRect(toQRect(r));
    // Points inside the rectangle are covered by both shapes and drop out; points around it are
    // covered once and remain.
    p.setFillRule(Qt::OddEvenFill);
    painter_.setClipPath(p, Qt::IntersectClip);
}

Rect GraphicsContext::clipBoundingBox() const {
    // No clip and an empty clip must stay distinct: the first allows drawing everywhere, the
    // second nowhere. Qt does not promise a tight box, so the result may be larger than the clip.
    if (!painter_.hasClipping()) return Rect::infinite();
    QRectF b = painter_.clipBoundingRect();
    if (b.isEmpty()) return Rect::null();
    return {b.x(), b.y(), b.width(), b.height()};
}

void GraphicsContext::setFillColor(const Color& c) {
    state_.fill = c;
}
void GraphicsContext::setStrokeColor(const Color& c) {
    state_.stroke = c;
}
void GraphicsContext::setLineWidth(double width) {
    state_.lineWidth = width;
}
void GraphicsContext::setLineCap(LineCap cap) {
    state_.cap = cap;
}
void GraphicsContext::setLineJoin(LineJoin join) {
    state_.join = join;
}
void GraphicsContext::setMiterLimit(double limit) {
    state_.miterLimit = limit;
}

void GraphicsContext::setLineDash(double phase, std::vector<double> lengths) {
    // Values are stored unchecked; currentPen() decides at stroke time whether they can be used.
    state_.dashPhase = phase;
    state_.dashes = std::move(lengths);
}

void GraphicsContext::setBlendMode(BlendMode mode) {
    state_.blend = mode;
    // Applied at once and not at the next fill, because image drawing and drawUpright() use the
    // painter directly.
    applyBlend();
}

void GraphicsContext::setAlpha(double alpha) {
    // NaN would pass through clamp, so any non-finite value is replaced by full opacity first. The
    // value is kept in the painter alone, and its save and restore cover it.
    painter_.setOpacity(std::isfinite(alpha) ? std::clamp(alpha, 0.0, 1.0) : 1.0);
}
void GraphicsContext::setShouldAntialias(bool on) {
    painter_.setRenderHint(QPainter::Antialiasing, on);
}
void GraphicsContext::setInterpolation(bool smooth) {
    painter_.setRenderHint(QPainter::SmoothPixmapTransform, smooth);
}

void GraphicsContext::applyBlend() {
    painter_.setCompositionMode(toQt(state_.blend));
}

QPen GraphicsContext::currentPen() const {
    QPen pen(toQColor(state_.stroke));
    // A negative width becomes 0, which Qt draws as a one-pixel line under any transform; a
    // non-finite width becomes 1.
    double width = std::isfinite(state_.lineWidth) ? std::max(state_.lineWidth, 0.0) : 1.0;
    pen.setWidthF(width);
    pen.setCapStyle(toQt(state_.cap));
    pen.setJoinStyle(toQt(state_.join));
    pen.setMiterLimit(state_.miterLimit);
    if (usableDashes(state_.dashes)) {
        // Uses the corrected width, not the stored one. Dashes 6, 3 with phase 3 at width 3 become
        // the pattern 2, 1 with offset 1.
        pen.setDashPattern(dashesInWidths(state_.dashes, width));
        pen.setDashOffset(width > 0 ? state_.dashPhase / width : state_.dashPhase);
    }
    return pen;
}

void GraphicsContext::fillPath(const Path& path, FillRule rule) {
    QPainterPath p = path.qpath();
    p.setFillRule(toQt(rule));
    painter_.fillPath(p, QBrush(toQColor(state_.fill)));
}

void GraphicsContext::strokePath(const Path& path) {
    if (path.isEmpty()) return;
    painter_.strokePath(path.qpath(), currentPen());
}

void GraphicsContext::fillRect(const Rect& r) {
    fillPath(Path::rect(r));
}
void GraphicsContext::strokeRect(const Rect& r) {
    strokePath(Path::rect(r));
}
void GraphicsContext::fillEllipse(const Rect& r) {
    fillPath(Path::ellipse(r));
}
void GraphicsContext::strokeEllipse(const Rect& r) {
    strokePath(Path::ellipse(r));
}

void GraphicsContext::clearRect(const Rect& r) {
    // The save and restore pair keeps the clear mode and the opacity from leaking into later
    // drawing, so the painter still agrees with state_.blend. The current clip continues to limit
    // what is erased.
    painter_.save();
    painter_.setCompositionMode(QPainter::CompositionMode_Clear);
    // With a lower opacity, clear mode would erase the pixels only in part.
    painter_.setOpacity(1.0);
    QPainterPath p;
    p.addRect(toQRect(r));
    // The colour does not matter in clear mode; the brush only has to cover the area.
    painter_.fillPath(p, QBrush(Qt::black));
    painter_.restore();
}

void GraphicsContext::drawImage(const Image& image, const Rect& rect) {
    drawImage(image.qimage(), rect);
}

void GraphicsContext::drawImage(const QImage& image, const Rect& rect) {
    if (image.isNull() || rect.isEmpty()) return;
    Rect r = rect.standardized();
    painter_.save();
    // Row 0 of the image goes to the top of the rectangle: mirror back to y-down locally, so
    // that an unscaled draw reaches Qt as a plain translation (an exact pixel copy).
    painter_.translate(r.origin.x, r.maxY());
    painter_.scale(1, -1);
    // For a rect at (10, 20) sized 30 by 40, the local origin is (10, 60), and local y = 40 falls
    // on user y = 20, the bottom edge.
    painter_.drawImage(QRectF(0, 0, r.size.width, r.size.height), image,
                       QRectF(0, 0, image.width(), image.height()));
    painter_.restore();
}

void GraphicsContext::drawUpright(Point origin, const std::function<void(QPainter&)>& draw) {
    painter_.save();
    painter_.translate(origin.x, origin.y);
    painter_.scale(1, -1);
    // The callback inherits clip, opacity and blend mode, but not the colours or line attributes
    // in state_, which are never set on the painter. Its own saves must be balanced, or the
    // restore below pops the wrong state.
    draw(painter_);
    painter_.restore();
}

void GraphicsContext::drawImage(const DisplayImage& image, const Rect& destination) {
    drawImage(image, destination, Rect(Point(), image.pointSize()));
}

void GraphicsContext::drawImage(const DisplayImage& image, const Rect& destination, const Rect& source) {
    if (image.isNull() || destination.isEmpty() || source.isEmpty()) return;
    const Rect d = destination.standardized();
    const Rect s = source.standardized();
    // Pixels per point, with a floor that avoids dividing by zero. An image of 200 by 100 pixels
    // and 100 by 50 points gives 2 on both axes; a source at (10, 5) sized 20 by 10 then starts at
    // pixel (20, 70) and spans 40 by 20.
    const double sx = image.pixelSize().width / std::max(image.pointSize().width, 1e-9);
    const double sy = image.pixelSize().height / std::max(image.pointSize().height, 1e-9);
    // Source in the image's pixels, row 0 at the top.
    const QRectF pixels(s.minX() * sx, (image.pointSize().height - s.maxY()) * sy, s.width() * sx,
                        s.height() * sy);
    painter_.save();
    painter_.translate(d.origin.x, d.maxY());
    painter_.scale(1, -1);
    const QPaintDevice* device = painter_.device();
    const double ratio = device != nullptr ? device->devicePixelRatioF() : 1.0;
    // The comparison is exact on purpose of the one-to-one copy: at ratio 2, 40 source pixels into
    // 20 units qualify, while 41 take the scaled draw.
    if (ratio != 1 && pixels.width() == d.size.width * ratio && pixels.height() == d.size.height * ratio) {
        // The picture's pixels fall one to one on the device's (a 2x desktop on a 2x screen):
        // drawn unscaled, so that the raster engine copies them as at scale 1 instead of taking
        // its scaling path, which splits every copy over its thread pool and waits for it.
        painter_.scale(1 / ratio, 1 / ratio);
        painter_.drawImage(QPointF(0, 0), image.qimage(), pixels);
    } else {
        painter_.drawImage(QRectF(0, 0, d.size.width, d.size.height), image.qimage(), pixels);
    }
    painter_.restore();
}

double GraphicsContext::deviceScale() const {
    const QPaintDevice* device = painter_.device();
    const double ratio = device != nullptr ? device->devicePixelRatioF() : 1.0;
    const QTransform& t = painter_.worldTransform();
    // The root of the determinant is the geometric mean of the two axis scales and ignores
    // rotation; the absolute value removes the sign left by the y flip. With ratio 2, scale(3, 3)
    // gives 6 and scale(4, 1) gives 4, if the painter began unscaled.
    const double userScale = std::sqrt(std::fabs(t.m11() * t.m22() - t.m12() * t.m21()));
    // A collapsed transform counts as scale 1, so callers can still divide by the result.
    return ratio * (userScale > 0 ? userScale : 1.0);
}

}  // namespace tarnix::platform
