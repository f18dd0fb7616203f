#pragma once
// A Core-Graphics-like drawing context over QPainter.
//
// Coordinate space: y grows upward from the bottom-left corner of the device, one unit per
// device pixel, until the caller concatenates its own transforms (translate, scale,
// rotate: each applies before the current transform, as in CG). Images and text are
// drawn upright in this y-up space; the flip to Qt's y-down device happens here only.
//
// Line widths, dash lengths and dash phase are absolute lengths in user space (Qt's pen
// measures dashes in line widths; the conversion is internal). saveGState/restoreGState
// save and restore everything set here: transform, clip, colours, line attributes, blend
// mode, alpha, antialiasing and interpolation.

#include <QPainter>
#include <QPainterPath>
#include <functional>
#include <optional>
#include <vector>

#include "platform/core/geometry.h"
#include "platform/drawing/color.h"
#include "platform/drawing/image.h"

namespace tarnix::platform {

enum class FillRule { nonZero, evenOdd };
enum class LineCap { butt, round, square };
enum class LineJoin { miter, round, bevel };
enum class BlendMode { normal, multiply, copy, clear, destinationIn, destinationOut, sourceAtop };

// A path in user-space coordinates (y-up when drawn through a GraphicsContext).
class Path {
  public:
    Path() = default;
    explicit Path(QPainterPath path) : path_(std::move(path)) {}

    static Path rect(const Rect& r);
    static Path ellipse(const Rect& r);
    // Corner radii are clamped to half the rectangle's width and height.
    static Path roundedRect(const Rect& r, double cornerWidth, double cornerHeight);
    static Path polygon(const std::vector<Point>& points, bool closed = true);

    void moveTo(Point p);
    void lineTo(Point p);  // from (0, 0) when the path is empty, as after moveTo(0, 0)
    void quadTo(Point control, Point end);
    void cubicTo(Point control1, Point control2, Point end);
    // A circular arc in y-up terms: angles in radians counter-clockwise from +x; clockwise
    // sweeps from start to end the other way. Joins the current point with a line, or
    // starts a subpath at the arc's first point on an empty path.
    void addArc(Point center, double radius, double startAngle, double endAngle, bool clockwise);
    void addRect(const Rect& r);
    void addEllipse(const Rect& r);
    void addRoundedRect(const Rect& r, double cornerWidth, double cornerHeight);
    void addPath(const Path& other);
    void closeSubpath();

    bool isEmpty() const { return path_.isEmpty(); }
    // The smallest rectangle holding every point of the path, control points excluded; the
    // null rect for an empty path.
    Rect boundingBox() const;
    bool contains(Point p, FillRule rule = FillRule::nonZero) const;
    Path transformed(const AffineTransform& t) const;

    struct StrokeOptions {
        double width = 1;
        LineCap cap = LineCap::butt;
        LineJoin join = LineJoin::miter;
        double miterLimit = 10;      // miter length over line width, as in CG
        std::vector<double> dashes;  // absolute lengths; empty for a continuous line
        double dashPhase = 0;
    };
    // The area covered by stroking this path (to be filled with the non-zero rule).
    Path strokedOutline(const StrokeOptions& options) const;

    const QPainterPath& qpath() const { return path_; }

  private:
    QPainterPath path_;
};

class GraphicsContext {
  public:
    // Draws through painter onto a device whose height is deviceHeight pixels; the context
    // installs the y-up base transform. The painter must outlive the context and stays in
    // the context's hands while it is used.
    GraphicsContext(QPainter& painter, double deviceHeight);
    GraphicsContext(const GraphicsContext&) = delete;
    GraphicsContext& operator=(const GraphicsContext&) = delete;

    void saveGState();
    void restoreGState();

    // Transforms (each applies before the current transform).
    void translate(double dx, double dy);
    void scale(double sx, double sy);
    void rotate(double radians);
    // The current transform from user space to the y-up device space.
    AffineTransform ctm() const;

    // Clipping intersects the current clip.
    void clipToRect(const Rect& r);
    void clipToPath(const Path& path, FillRule rule = FillRule::nonZero);
    // Everything but the rectangle (the rectangle's inside is excluded from drawing).
    void clipOutRect(const Rect& r);
    // The bounding box of the clip in user space (the infinite rect when unclipped).
    Rect clipBoundingBox() const;

    void setFillColor(const Color& c);
    void setStrokeColor(const Color& c);
    void setLineWidth(double width);
    void setLineCap(LineCap cap);
    void setLineJoin(LineJoin join);
    void setMiterLimit(double limit);
    // Absolute dash lengths (on, off, on, off ...) and the phase into the pattern; an empty
    // list draws continuous lines.
    void setLineDash(double phase, std::vector<double> lengths);
    void setBlendMode(BlendMode mode);
    void setAlpha(double alpha);
    void setShouldAntialias(bool on);
    // Smooth (bilinear) scaling of images when on; nearest pixel when off.
    void setInterpolation(bool smooth);

    void fillPath(const Path& path, FillRule rule = FillRule::nonZero);
    void strokePath(const Path& path);
    void fillRect(const Rect& r);
    void strokeRect(const Rect& r);
    void fillEllipse(const Rect& r);
    void strokeEllipse(const Rect& r);
    // Makes the rectangle transparent, whatever the blend mode.
    void clearRect(const Rect& r);

    // Draws the image scaled into rect, upright (its pixel row 0 at the top of rect).
    void drawImage(const Image& image, const Rect& rect);
    void drawImage(const QImage& image, const Rect& rect);
    // Draws the part `source` of the image (in the image's points, y-up from its bottom-left
    // corner) into `destination`, upright; only the source pixels are read.
    void drawImage(const DisplayImage& image, const Rect& destination, const Rect& source);
    void drawImage(const DisplayImage& image, const Rect& destination);

    // Device pixels per user-space unit of the underlying device (the backing scale of a
    // window's view); a line of 1 / deviceScale() is one device pixel wide.
    double deviceScale() const;

    // Runs draw with the painter set up for y-down drawing whose origin (0, 0) sits at the
    // user-space point origin, so text and images laid out top-down appear upright. The
    // painter's state is restored afterwards.
    void drawUpright(Point origin, const std::function<void(QPainter&)>& draw);

  private:
    struct State {
        Color fill = Color::black();
        Color stroke = Color::black();
        double lineWidth = 1;
        LineCap cap = LineCap::butt;
        LineJoin join = LineJoin::miter;
        double miterLimit = 10;
        std::vector<double> dashes;
        double dashPhase = 0;
        BlendMode blend = BlendMode::normal;
    };
    QPen currentPen() const;
    void applyBlend();

    QPainter& painter_;
    QTransform base_;
    State state_;
    std::vector<State> stack_;
};

}  // namespace tarnix::platform
