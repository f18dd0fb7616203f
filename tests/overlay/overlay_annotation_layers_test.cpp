// OverlayAnnotationLayers on its own, over a small fake of what it reads of the overlay: the
// vector layer places annotations by the source's selection, and the slow-frame report takes
// the input-event stamp from the source and clears it there.

#include "overlay/layers/overlay_annotation_layers.h"

#include <gtest/gtest.h>

#include <chrono>
#include <string>
#include <vector>

#include "annotation/capture_annotation_renderer.h"
#include "platform/drawing/bitmap_context.h"

namespace tarnix {
namespace {

using platform::Rect;

// Each test sets public fields on a fake source, calls the layers that own it, and checks what
// comes out: painted pixels, the annotations a scene receives, or logged events. State flows one
// way, from the fields through the source's getters into the layers, except for the event stamp,
// which the layers also reset. The view is a 200-point square at scale 1, so a point equals a
// pixel and expected positions can be worked out by hand.
constexpr double kLayersViewSide = 200;

// The public fields are the inputs a test varies; the other getters return fixed, mostly empty
// answers, so no eraser, text editor, number mark or move plays a part in a result.
class FakeLayerSource : public OverlayLayerSource {
  public:
    std::vector<CaptureAnnotation> list;
    std::optional<Rect> selection;
    std::optional<CaptureAnnotation> draft;
    std::optional<platform::Image> background;
    SelectionOverlayConfiguration config = SelectionOverlayConfiguration::standard();
    double eventStamp = 0;

    // Returns the live vector, so what a test assigns to the list is seen at the next read without
    // any notification.
    const std::vector<CaptureAnnotation>& annotations() const override { return list; }
    const std::vector<EraserMask>& eraserMasks() const override { return masks_; }
    const std::unordered_map<platform::Uuid, std::vector<EraserMask>>& eraserMasksByAnnotationID()
        const override {
        return masksByID_;
    }
    const std::unordered_set<platform::Uuid>& suppressedAnnotationIDs() const override { return suppressed_; }
    // The revision never moves, even when a test changes the list. It therefore can't signal an
    // edit, and the tests fill the list before their first call into the layers.
    uint64_t documentRevision() const override { return 1; }
    std::optional<Rect> lockedSelectionRect() const override { return selection; }
    double selectionCornerRadius() const override { return 0; }
    platform::Path selectionPath(const Rect& rect) const override { return platform::Path::rect(rect); }
    Rect bounds() const override { return Rect(0, 0, kLayersViewSide, kLayersViewSide); }
    double backingScaleFactor() const override { return 1; }
    const SelectionOverlayConfiguration& configuration() const override { return config; }
    const std::optional<platform::Image>& backgroundImage() const override { return background; }
    // Stays empty even when a test sets the background field, which reaches the layers through
    // backgroundImage() alone.
    const std::optional<platform::Image>& backgroundSamplingImage() const override { return noImage_; }
    const platform::Size& backgroundSamplingImageSize() const override { return samplingSize_; }
    const platform::Image* backgroundBitmap() const override { return nullptr; }
    bool isRefreshingSelectionBackground() const override { return false; }
    bool isScrollCaptureShown() const override { return false; }
    bool isSelectionWheelZooming() const override { return false; }
    OverlayInteractionMode interactionMode() const override { return OverlayInteractionMode::annotating; }
    std::optional<size_t> selectedAnnotationIndex() const override { return std::nullopt; }
    std::optional<CaptureAnnotation> draftAnnotation() const override { return draft; }
    bool isDrawingRedaction() const override { return false; }
    bool isAnnotationEditable(size_t) const override { return true; }
    bool isSelectableByActiveTool(CaptureAnnotationKind) const override { return false; }
    std::optional<platform::Uuid> magnifierDraftID() const override { return std::nullopt; }
    bool isDrawnByTextEditor(const CaptureAnnotation&) const override { return false; }
    std::optional<size_t> liveEditedTextIndex() const override { return std::nullopt; }
    std::optional<size_t> numberMarkDraftIndex() const override { return std::nullopt; }
    std::string numberMarkDraftText() const override { return {}; }
    // Annotations are stored relative to the selection's corner, and this shifts them into view
    // space. With the selection at (60, 40), a rectangle at (10, 10) lands at (70, 50); with no
    // selection the offset is zero and the coordinates pass through unchanged.
    CaptureAnnotation viewSpaceAnnotation(const CaptureAnnotation& annotation) const override {
        const platform::Point o = selection ? selection->origin : platform::Point();
        return annotation.offsetBy(o.x, o.y);
    }
    // Measured after the shift into view space, so these bounds move with the selection just as
    // the drawing does.
    Rect erasableBounds(const CaptureAnnotation& annotation) const override {
        return CaptureAnnotationRenderer::visualBounds(viewSpaceAnnotation(annotation));
    }
    Rect clippedDrawingBounds(const CaptureAnnotation& annotation) const override {
        return erasableBounds(annotation);
    }
    std::optional<platform::Point> rotationHandlePosition(const CaptureAnnotation&) const override {
        return std::nullopt;
    }
    std::vector<EraserMask> topOriginEraserMasks() const override { return {}; }
    bool selectedAnnotationIsNumberMark() const override { return false; }
    std::optional<Rect> numberMarkControlRect(const CaptureAnnotation&, NumberMarkControl) const override {
        return std::nullopt;
    }
    bool canStepSelectedNumberMark(int) const override { return false; }
    void drawNumberMark(platform::GraphicsContext&, const CaptureAnnotation&, bool, bool) override {}
    const AnnotationMoveSnapshot& moveSnapshot() const override { return noMove_; }
    std::optional<Rect> drawingDirtyRect() const override { return std::nullopt; }
    const std::vector<Rect>& rectsBeingDrawn() const override { return noRects_; }
    double lastAnnotationEventTimestamp() const override { return eventStamp; }
    // Writes the same public field that tests set, which lets a test see that the stamp was
    // consumed.
    void clearAnnotationEventTimestamp() override { eventStamp = 0; }

  private:
    // Empty values behind the getters that return references. They are members because a reference
    // to a local would dangle as soon as the getter returned.
    std::vector<EraserMask> masks_;
    std::unordered_map<platform::Uuid, std::vector<EraserMask>> masksByID_;
    std::unordered_set<platform::Uuid> suppressed_;
    std::optional<platform::Image> noImage_;
    platform::Size samplingSize_{kLayersViewSide, kLayersViewSide};
    AnnotationMoveSnapshot noMove_;
    std::vector<Rect> noRects_;
};

// Builds the layers over a fake and keeps a way to reach that fake afterwards. The layers take
// ownership, so the raw pointer is valid only while they live and must not be deleted.
struct LayersOverFake {
    FakeLayerSource* source = nullptr;
    std::unique_ptr<OverlayAnnotationLayers> layers;
    LayersOverFake() {
        auto fake = std::make_unique<FakeLayerSource>();
        // Taken before the move below, which leaves the local pointer null.
        source = fake.get();
        layers = std::make_unique<OverlayAnnotationLayers>(std::move(fake));
    }
};

// The rectangle is given relative to the selection's corner, not in view space. The stroke of 6 is
// wide enough for a sample on the edge to hit solid colour.
CaptureAnnotation outlinedRectangle(Rect rect) {
    CaptureAnnotation a;
    a.kind = CaptureAnnotationKind::rectangle;
    a.rect = rect;
    a.style.strokeWidth = 6;
    return a;
}

// Alpha of a view point (y up) of a bitmap of the view's size.
int layerAlphaAt(const platform::BitmapContext& bitmap, double x, double y) {
    // Bitmap rows count down from the top, so y is flipped: y = 60 reads row 139, and y = 0 reads
    // the last row, 199. Valid coordinates run from 0 to below 200.
    return bitmap.pixel(int(x), int(kLayersViewSide - 1 - y)).a;
}

TEST(OverlayAnnotationLayers, DrawsTheVectorLayerWhereTheSourcesSelectionPlacesIt) {
    // Two selections with different corners, so a drawing that ignored the selection, or used a
    // fixed offset, would fail at least one of them.
    for (const Rect selection : {Rect(20, 20, 150, 150), Rect(60, 40, 120, 120)}) {
        LayersOverFake f;
        f.source->selection = selection;
        f.source->list = {outlinedRectangle(Rect(10, 10, 60, 60))};
        auto bitmap = platform::BitmapContext::create(int(kLayersViewSide), int(kLayersViewSide),
                                                      {kLayersViewSide, kLayersViewSide});
        ASSERT_TRUE(bitmap);
        f.layers->drawAnnotationLayer((*bitmap)->context());
        // The left edge of the outline, at the selection's corner plus the annotation's offset.
        const double left = selection.minX() + 10, midY = selection.minY() + 40;
        EXPECT_GT(layerAlphaAt(**bitmap, left, midY), 200) << selection.minX();
        // Eight points out is beyond the whole stroke width of 6, so the pixel must be clear
        // however the stroke lies about the edge.
        EXPECT_EQ(layerAlphaAt(**bitmap, left - 8, midY), 0) << selection.minX();
        EXPECT_EQ(layerAlphaAt(**bitmap, 2, 2), 0);
    }
}

// A draft reaches a scene, the view's own or an embedding editor's, only when it is large
// enough to be kept when the gesture ends: smaller, the scene's route shows its handles alone.
TEST(OverlayAnnotationLayers, ScenesReceiveOnlyDraftsLargeEnoughToKeep) {
    // A level arrow whose third point is midway between its ends. Its rectangle has no height, so
    // the 8 pt case also shows that a flat box alone doesn't disqualify an arrow.
    const auto arrow = [](double length) {
        CaptureAnnotation a;
        a.kind = CaptureAnnotationKind::arrowLine;
        a.arrowLine = CaptureArrowLine{{20, 90}, {20 + length, 90}, {20 + length / 2, 90}};
        a.rect = Rect(20, 90, length, 0);
        a.style.strokeWidth = 4;
        return a;
    };
    // Pairs on either side of the limit: 7 is held back and 8 is handed over. The rectangles are
    // 40 high in both cases, so the short side alone decides.
    const struct {
        const char* name;
        CaptureAnnotation draft;
        bool handed;
    } cases[] = {
        {"arrow 7 pt long", arrow(7), false},
        {"arrow 8 pt long", arrow(8), true},
        {"rectangle 7 x 40", outlinedRectangle(Rect(80, 20, 7, 40)), false},
        {"rectangle 8 x 40", outlinedRectangle(Rect(80, 20, 8, 40)), true},
    };
    for (const auto& c : cases)
        for (const bool host : {false, true}) {
            // Names the case and the kind of scene in a failure message, since all eight
            // combinations share the same checks.
            SCOPED_TRACE(std::string(c.name) + (host ? ", editor's scene" : ", own scene"));
            LayersOverFake f;
            f.source->selection = Rect(20, 20, 150, 150);
            f.source->list = {outlinedRectangle(Rect(10, 10, 60, 60))};
            f.source->draft = c.draft;
            std::vector<CaptureAnnotation> received;
            // An editor's scene that keeps what it is handed and has no tiles.
            const EditingSceneTilesProvider keep = [&received](const auto& list, const auto&, const Rect&) {
                received = list;
                return EditingSceneTilesProvider::result_type(std::nullopt);
            };
            // The two routes are set up exclusively: the editor's case supplies a provider and no
            // background, the own-scene case a background and no provider.
            if (host)
                f.source->config.editingSceneTiles = keep;
            else
                f.source->background = *platform::Image::create(200, 200);
            f.layers->prepareEditingSceneTiles();
            // The committed rectangle is always counted, so the result is 1 without the draft and
            // 2 with it.
            const size_t expected = c.handed ? 2 : 1;
            EXPECT_EQ(f.layers->editingSceneAnnotations().size(), expected);
            if (host) {
                // The vector starts empty, so a match also proves that the provider was called.
                EXPECT_EQ(received.size(), expected);
            } else {
                // Stops the test here if there is no scene, because the next line dereferences it.
                ASSERT_NE(f.layers->editingScene(), nullptr);
                EXPECT_EQ(f.layers->editingScene()->annotations().size(), expected);
            }
        }
}

// Records event names alone and drops category, level and metadata, so tests can count reports and
// check which one was made.
class SlowFrameEvents : public DiagnosticLogging {
  public:
    void log(DiagnosticLogCategory, DiagnosticLogLevel, std::string_view event, DiagnosticMetadata,
             bool) override {
        // Copies the text, because a string_view doesn't own its characters and they may be gone
        // after the call.
        events.emplace_back(event);
    }
    DiagnosticCaptureSession beginCaptureSession() override { return {}; }
    void endCaptureSession(const DiagnosticCaptureSession&) override {}
    std::vector<std::string> events;
};

TEST(OverlayAnnotationLayers, TheSlowFrameReportTakesTheInputStampFromItsSource) {
    using namespace std::chrono;
    // Frame starts are given in wall-clock seconds, while the input stamp below is in steady-clock
    // seconds. The two have different epochs and can't be swapped or subtracted from each other.
    const auto now = [] { return duration<double>(system_clock::now().time_since_epoch()).count(); };
    LayersOverFake f;
    SlowFrameEvents logger;
    f.layers->setSlowFrameLogger(&logger);
    f.source->list = {outlinedRectangle(Rect(10, 10, 60, 60))};

    // The frame began 20 ms ago, yet the stamp is still 0, so nothing is logged. The second call
    // uses the same duration and area, which leaves the stamp as the only difference.
    f.layers->reportSlowFrame(now() - 0.020, Rect(0, 0, 10, 10));  // no input waits for it
    EXPECT_TRUE(logger.events.empty());

    f.source->eventStamp = duration<double>(steady_clock::now().time_since_epoch()).count();
    f.layers->reportSlowFrame(now() - 0.020, Rect(0, 0, 10, 10));
    // Must hold before the first element is read, so a missing report ends the test instead of
    // indexing an empty vector.
    ASSERT_EQ(logger.events.size(), 1u);
    EXPECT_EQ(logger.events[0], "editor_slow_frame");
    EXPECT_EQ(f.source->eventStamp, 0);  // answered: the next frame reports nothing for it
}

}  // namespace
}  // namespace tarnix
