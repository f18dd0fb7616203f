// What a frame of the overlay shows: the frozen desktop, dimmed outside the selection and
// clear inside it, with the border, the handles and the size label.

#include <gtest/gtest.h>

#include <QPainter>
#include <QPixmap>

#include "overlay_test_support.h"
#include "support/gui_test_support.h"

namespace tarnix {
namespace {

using platform::Rect;

// A desktop picture of vertical colour bands, so that a shifted or scaled background shows.
platform::Image desktopPicture(int width, int height) {
    QImage image(width, height, QImage::Format_RGBA8888_Premultiplied);
    QPainter painter(&image);
    const QColor bands[] = {QColor(200, 60, 60), QColor(60, 200, 60), QColor(60, 60, 200),
                            QColor(220, 220, 220)};
    for (int i = 0; i < 4; ++i) painter.fillRect(i * width / 4, 0, width / 4, height, bands[i]);
    painter.end();
    return platform::Image(image);
}

// The view with what it invalidates since the last reset: rectangles, or the whole view.
class RecordingView : public SelectionOverlayView {
  public:
    using SelectionOverlayView::SelectionOverlayView;
    void setNeedsDisplay() override {
        whole = true;
        SelectionOverlayView::setNeedsDisplay();
    }
    void setNeedsDisplayInRect(const Rect& rect) override {
        const Rect r = rect.standardized().intersection(bounds()).integral();
        if (!r.isNull() && !r.isEmpty())
            dirty += QRect(int(r.minX()), int(height() - r.maxY()), int(r.width()), int(r.height()));
        SelectionOverlayView::setNeedsDisplayInRect(rect);
    }
    void reset() {
        whole = false;
        dirty = QRegion();
    }
    // The pixels invalidated, as the window system would repaint them.
    int64_t dirtyArea() const {
        int64_t area = 0;
        for (const QRect& r : dirty) area += int64_t(r.width()) * r.height();
        return area;
    }
    bool whole = false;
    QRegion dirty;
};

using testing::windowEntry;

struct FrameFixture {
    // The windows are offered for selection under the pointer.
    explicit FrameFixture(std::vector<platform::WindowListEntry> windows = {})
        : picture(desktopPicture(800, 600)) {
        auto configuration = SelectionOverlayConfiguration::standard();
        configuration.windowFrame = Rect(0, 0, 800, 600);
        window = std::make_unique<SelectionOverlayWindow>(configuration, [](auto) {});
        auto owned = std::make_unique<RecordingView>(picture, picture, AppSettings{}, configuration,
                                                     Rect(0, 0, 800, 600), store, nullptr);
        view = owned.get();
        view->selection().setScreensProvider([] {
            return std::vector<ScreenFrames>{{Rect(0, 0, 800, 600), Rect(0, 0, 800, 600)}};
        });
        view->selection().setWindowListProvider(
            [windows] { return windows.empty() ? std::nullopt : std::optional(windows); });
        view->selection().setProcessIdentifier(4242);
        window->setContentView(std::move(owned));
    }
    QImage frame() { return view->grab().toImage().convertToFormat(QImage::Format_RGB32); }

    testing::NullToolPreferencesStore store;
    platform::Image picture;
    std::unique_ptr<SelectionOverlayWindow> window;
    RecordingView* view = nullptr;
};

int dimmed(int channel) {
    return static_cast<int>(std::lround(channel * (1 - 0.34)));
}

TEST(OverlayFrame, DimsTheDesktopOutsideTheSelectionOnly) {
    FrameFixture f;
    const QImage before = f.frame();
    // Nothing selected yet: the whole desktop is dimmed.
    EXPECT_NEAR(qRed(before.pixel(50, 50)), dimmed(200), 2);
    testing::drag(*f.view, {150, 150}, {450, 400});  // y-up: rows 200...450 from the top
    // The release shows the colour loupe where it locked; the pointer leaves and it goes.
    f.view->mouseMoved(testing::mouseAt(700, 100));
    const QImage image = f.frame();
    testing::savePicture(image, "overlay_frame_selection");
    EXPECT_EQ(image.pixel(300, 300), QColor(60, 200, 60).rgb());  // inside: the desktop itself
    EXPECT_NEAR(qGreen(image.pixel(300, 500)), dimmed(200), 2);   // below the selection
    EXPECT_NEAR(qBlue(image.pixel(500, 300)), dimmed(200), 2);    // right of it
    // With the default rounded corners the handles sit on the edge midpoints (selection
    // blue); the size label's dark panel is above the top-left corner.
    const QColor handle = image.pixelColor(300, 200);
    EXPECT_GT(handle.blue(), handle.red());
    const QColor panel = image.pixelColor(156, 182);
    EXPECT_LT(panel.red(), 60);
}

CaptureAnnotation annotation(CaptureAnnotationKind kind, Rect rect) {
    CaptureAnnotation a;
    a.kind = kind;
    a.rect = rect;
    return a;
}

// Annotations of the 300 x 250 selection (selection-local, y up), some across its edges, where a
// move uncovers or hides parts of them; redactions and a lens read the desktop under them.
std::vector<CaptureAnnotation> annotationsAcrossTheEdges() {
    std::vector<CaptureAnnotation> list;
    auto frame = annotation(CaptureAnnotationKind::rectangle, {-20, 40, 90, 60});
    frame.style.strokeWidth = 6;
    list.push_back(frame);
    auto mosaic = annotation(CaptureAnnotationKind::mosaicRectangle, {230, 150, 120, 80});
    mosaic.mosaicRedaction = CaptureMosaicRedaction{CaptureMosaicRedactionType::pixelMosaic, 8};
    list.push_back(mosaic);
    auto blur = annotation(CaptureAnnotationKind::mosaicRectangle, {60, 200, 100, 90});
    blur.mosaicRedaction = CaptureMosaicRedaction{CaptureMosaicRedactionType::gaussianBlur, 6};
    list.push_back(blur);
    auto lens = annotation(CaptureAnnotationKind::magnifier, {120, 60, 70, 70});
    lens.magnifierShape = CaptureMagnifierShape::circle;
    lens.magnifierZoom = 2;
    list.push_back(lens);
    auto number = annotation(CaptureAnnotationKind::numberSequence, {270, 10, 36, 36});
    number.numberMarkType = CaptureNumberMarkType::number;
    number.numberSequenceIndex = 3;
    list.push_back(number);
    return list;
}

CaptureAnnotation watermarkOfTheSelection() {
    CaptureAnnotation watermark = annotation(CaptureAnnotationKind::watermark, {0, 0, 300, 250});
    watermark.watermark = WatermarkSpec{};
    watermark.watermark->canvasPixelWidth = 300;
    watermark.watermark->canvasPixelHeight = 250;
    return watermark;
}

// The event of a selection gesture a case measures.
enum class GestureEvent { press, firstStep, step, release };

// Each event of the selection gestures (the press, the first pointer step, a later step and the
// release) invalidates only what it changed (never the whole view), and repainting just that
// over the frame before gives the frame drawn whole. A watermark is fitted to the selection, so
// with one a move or resize repaints the selection.
TEST(OverlayFrame, SelectionGestureStepsRepaintOnlyWhatChanged) {
    using platform::Point;
    using Mode = SelectionOverlayView::InteractionMode;
    struct Case {
        const char* name;
        bool lockFirst;             // the gesture starts on a locked selection (150...450 x 150...400)
        Point press, before, step;  // the gesture: press, drag to before, then to step, release
        int64_t maxArea;            // pixels of the 800 x 600 view (480 000)
        std::vector<CaptureAnnotation> annotations = {};
        GestureEvent measured = GestureEvent::step;
        // Before the press: the pointer rested at the press point (highlighting the window under
        // it, or showing the colour loupe in the selection); the annotation selected, with the
        // rectangle tool on.
        bool pointerRested = false;
        std::optional<size_t> selected = std::nullopt;
        bool rectangleTool = false;
    };
    const Point press{300, 275}, edge{450, 275};
    const Case cases[] = {
        {"rubber band", false, {150, 150}, {450, 400}, {458, 406}, 60'000},
        {"move", true, press, press, {306, 280}, 70'000},
        {"move with annotations across the edges",
         true,
         press,
         press,
         {306, 280},
         120'000,
         annotationsAcrossTheEdges()},
        {"move with a watermark", true, press, press, {306, 280}, 170'000, {watermarkOfTheSelection()}},
        {"resize from the right edge", true, edge, edge, {458, 275}, 60'000},
        {"resize with annotations across the edges",
         true,
         edge,
         edge,
         {458, 275},
         60'000,
         annotationsAcrossTheEdges()},
        {"resize inwards, leaving the colour loupe's point",
         true,
         edge,
         edge,
         {430, 275},
         100'000,
         {},
         GestureEvent::step,
         true},
        // Presses: the rubber band's first marks, or a window's pending selection that
        // changes nothing; a move or resize deselects the selected annotation.
        {"rubber band press", false, {150, 150}, {450, 400}, {458, 406}, 30'000, {}, GestureEvent::press},
        {"rubber band press on a highlighted window",
         false,
         {300, 300},
         {450, 400},
         {458, 406},
         0,
         {},
         GestureEvent::press,
         true},
        // With the pointer rested in the selection, the press of a move or resize also takes
        // the colour loupe away from its point (200 x 204 with its margin) and the release of a
        // move samples again where the pointer is: the loupe and the edges it crosses.
        {"move press", true, press, press, {306, 280}, 100'000, {}, GestureEvent::press, true},
        {"move press with annotations across the edges",
         true,
         press,
         press,
         {306, 280},
         100'000,
         annotationsAcrossTheEdges(),
         GestureEvent::press,
         true,
         0},
        {"move press with a watermark",
         true,
         press,
         press,
         {306, 280},
         120'000,
         {watermarkOfTheSelection()},
         GestureEvent::press},
        {"resize press", true, edge, edge, {458, 275}, 100'000, {}, GestureEvent::press, true},
        {"resize press deselecting a rectangle",
         true,
         edge,
         edge,
         {458, 275},
         130'000,
         annotationsAcrossTheEdges(),
         GestureEvent::press,
         false,
         0,
         true},
        // First steps: from the press's mark, or from a highlighted window, to a rubber band.
        {"rubber band first step",
         false,
         {150, 150},
         {150, 150},
         {450, 400},
         150'000,
         {},
         GestureEvent::firstStep},
        {"rubber band first step from a highlighted window",
         false,
         {300, 300},
         {300, 300},
         {360, 340},
         150'000,
         {},
         GestureEvent::firstStep,
         true},
        {"move first step", true, press, press, {306, 280}, 70'000, {}, GestureEvent::firstStep, true},
        {"resize first step with annotations across the edges",
         true,
         edge,
         edge,
         {458, 275},
         60'000,
         annotationsAcrossTheEdges(),
         GestureEvent::firstStep,
         false,
         0,
         true},
        // Releases: a rubber band locked, a window selected by a click, a move or resize ended.
        // A release that locks also shows the colour loupe at its point.
        {"rubber band release",
         false,
         {150, 150},
         {450, 400},
         {458, 406},
         100'000,
         {},
         GestureEvent::release},
        {"rubber band release after a highlighted window",
         false,
         {300, 300},
         {320, 320},
         {458, 406},
         100'000,
         {},
         GestureEvent::release,
         true},
        {"click on a highlighted window",
         false,
         {300, 300},
         {300, 300},
         {300, 300},
         150'000,
         {},
         GestureEvent::release,
         true},
        {"rubber band release too small",
         false,
         {150, 150},
         {152, 152},
         {154, 153},
         60'000,
         {},
         GestureEvent::release},
        {"move release", true, press, press, {306, 280}, 100'000, {}, GestureEvent::release, true},
        {"move release with annotations across the edges",
         true,
         press,
         press,
         {306, 280},
         100'000,
         annotationsAcrossTheEdges(),
         GestureEvent::release,
         true,
         0},
        {"move release with a watermark",
         true,
         press,
         press,
         {306, 280},
         120'000,
         {watermarkOfTheSelection()},
         GestureEvent::release},
        {"resize release", true, edge, edge, {458, 275}, 30'000, {}, GestureEvent::release, true},
        {"resize release with annotations across the edges",
         true,
         edge,
         edge,
         {458, 275},
         130'000,
         annotationsAcrossTheEdges(),
         GestureEvent::release,
         false,
         0,
         true},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        // A window under the rubber band's press point, offered for selection.
        FrameFixture f({windowEntry(Rect(200, 200, 300, 250))});
        if (c.lockFirst) testing::drag(*f.view, {150, 150}, {450, 400});
        if (!c.annotations.empty()) f.view->setAnnotations(c.annotations);
        if (c.rectangleTool) f.view->toolSwitcher().activateShapeTool(CaptureAnnotationKind::rectangle);
        if (c.selected) f.view->setSelectedAnnotationIndex(c.selected);
        // The lock left the loupe at its release point; a pointer that did not rest in the
        // selection has left it.
        if (c.pointerRested)
            f.view->mouseMoved(testing::mouseAt(c.press.x, c.press.y));
        else if (c.lockFirst)
            f.view->mouseMoved(testing::mouseAt(700, 100));
        auto event = [&](GestureEvent e, auto&& send) {
            if (e != c.measured) {
                send();
                return;
            }
            QImage frame = f.frame();
            f.view->reset();
            send();
            EXPECT_FALSE(f.view->whole);
            if (e == GestureEvent::step || e == GestureEvent::firstStep) {
                EXPECT_GT(f.view->dirtyArea(), 0);
            }
            EXPECT_LE(f.view->dirtyArea(), c.maxArea);
            {
                QPainter painter(&frame);
                painter.setClipRegion(f.view->dirty);
                std::vector<Rect> rects;
                for (const QRect& r : f.view->dirty)
                    rects.emplace_back(r.x(), 600 - (r.y() + r.height()), r.width(), r.height());
                f.view->drawRects(painter, rects);
            }
            const QImage whole = f.frame();
            int differing = 0;
            for (int y = 0; y < whole.height(); ++y)
                for (int x = 0; x < whole.width(); ++x) differing += frame.pixel(x, y) != whole.pixel(x, y);
            EXPECT_EQ(differing, 0);
        };
        event(GestureEvent::press, [&] { f.view->mouseDown(testing::mouseAt(c.press.x, c.press.y)); });
        const Mode during = f.view->interactionMode();
        EXPECT_EQ(during, !c.lockFirst          ? Mode::selecting
                          : c.press.x == edge.x ? Mode::resizingSelection
                                                : Mode::movingSelection);
        if (c.measured != GestureEvent::firstStep)
            f.view->mouseDragged(testing::mouseAt(c.before.x, c.before.y));
        event(c.measured == GestureEvent::firstStep ? GestureEvent::firstStep : GestureEvent::step,
              [&] { f.view->mouseDragged(testing::mouseAt(c.step.x, c.step.y)); });
        event(GestureEvent::release, [&] { f.view->mouseUp(testing::mouseAt(c.step.x, c.step.y)); });
    }
}

}  // namespace
}  // namespace tarnix
