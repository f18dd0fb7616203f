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

struct FrameFixture {
    FrameFixture() : picture(desktopPicture(800, 600)) {
        auto configuration = SelectionOverlayConfiguration::standard();
        configuration.windowFrame = Rect(0, 0, 800, 600);
        window = std::make_unique<SelectionOverlayWindow>(configuration, [](auto) {});
        auto owned = std::make_unique<RecordingView>(picture, picture, AppSettings{}, configuration,
                                                     Rect(0, 0, 800, 600), store, nullptr);
        view = owned.get();
        view->setScreensProvider([] {
            return std::vector<ScreenFrames>{{Rect(0, 0, 800, 600), Rect(0, 0, 800, 600)}};
        });
        view->setWindowListProvider([] { return std::optional<std::vector<platform::WindowListEntry>>(); });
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

// One pointer step of each selection gesture invalidates only the bands it changed (never the
// whole view), and repainting just those over the frame before gives the frame drawn whole.
// A watermark is fitted to the selection, so with one a move or resize repaints the selection.
TEST(OverlayFrame, SelectionGestureStepsRepaintOnlyWhatChanged) {
    using platform::Point;
    struct Case {
        const char* name;
        bool lockFirst;  // the gesture starts on a locked selection (150...450 x 150...400)
        Point press, before, step;
        int64_t maxArea;  // pixels of the 800 x 600 view (480 000)
        std::vector<CaptureAnnotation> annotations = {};
    };
    const Case cases[] = {
        {"rubber band", false, {150, 150}, {450, 400}, {458, 406}, 60'000},
        {"move", true, {300, 275}, {300, 275}, {306, 280}, 70'000},
        {"move with annotations across the edges",
         true,
         {300, 275},
         {300, 275},
         {306, 280},
         120'000,
         annotationsAcrossTheEdges()},
        {"move with a watermark",
         true,
         {300, 275},
         {300, 275},
         {306, 280},
         170'000,
         {watermarkOfTheSelection()}},
        {"resize from the right edge", true, {450, 275}, {450, 275}, {458, 275}, 60'000},
        {"resize with annotations across the edges",
         true,
         {450, 275},
         {450, 275},
         {458, 275},
         60'000,
         annotationsAcrossTheEdges()},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        FrameFixture f;
        if (c.lockFirst) testing::drag(*f.view, {150, 150}, {450, 400});
        if (!c.annotations.empty()) f.view->setAnnotations(c.annotations);
        f.view->mouseDown(testing::mouseAt(c.press.x, c.press.y));
        f.view->mouseDragged(testing::mouseAt(c.before.x, c.before.y));
        QImage frame = f.frame();
        f.view->reset();
        f.view->mouseDragged(testing::mouseAt(c.step.x, c.step.y));
        EXPECT_FALSE(f.view->whole);
        EXPECT_GT(f.view->dirtyArea(), 0);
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
        f.view->mouseUp(testing::mouseAt(c.step.x, c.step.y));
    }
}

}  // namespace
}  // namespace tarnix
