#pragma once
// SelectionOverlayConfiguration: the one record through which a host opens the selection
// overlay in a role (region capture, text recognition, presentation pen, the pinned-image
// and long-image editors). A plain value: the window and the view each keep a copy taken
// at creation and nothing changes it afterwards.
//
// Rectangles of the record itself (watermarkDocumentRect, initialLockedSelectionRect) are
// in the overlay view's coordinates (y-up from the bottom-left of the window's content);
// windowFrame and the points handed to callbacks are in screen space.

#include <cstdint>
#include <expected>
#include <functional>
#include <optional>
#include <set>
#include <string>
#include <unordered_set>
#include <vector>

#include "annotation/capture_annotation.h"
#include "annotation/editing_scene.h"
#include "annotation/long_image_render_error.h"
#include "overlay/core/pinned_image_window_command.h"
#include "platform/core/date.h"
#include "platform/core/geometry.h"
#include "platform/core/uuid.h"
#include "platform/drawing/color.h"
#include "platform/ui/events.h"
#include "settings/selection_toolbar_state.h"

namespace tarnix {

// A picture that an embedding editor rendered for the overlay: `rect` in the view's points with
// the origin at the top left, `image` showing exactly that rectangle.
struct EditingSceneSamplingTile {
    platform::Rect rect;
    platform::Image image;
};

// The embedding editor's scene callbacks. Each takes the annotations and eraser masks as the
// overlay hands them to a scene (view points, top-left origin) and a rectangle in that space;
// none means the editor has nothing to show there, an error that its rendering failed.
using EditingSceneTilesProvider =
    std::function<std::expected<std::optional<std::vector<CaptureAnnotationRenderer::EditingScene::Tile>>,
                                LongImageRenderError>(const std::vector<CaptureAnnotation>&,
                                                      const std::vector<EraserMask>&, const platform::Rect&)>;
using EditingSceneSamplingTileProvider =
    std::function<std::expected<std::optional<EditingSceneSamplingTile>, LongImageRenderError>(
        const std::vector<CaptureAnnotation>&, const std::vector<EraserMask>&, const platform::Rect&)>;
using EditingSceneMetricsProvider =
    std::function<std::optional<CaptureAnnotationRenderer::EditingScene::Metrics>()>;

enum class SelectionOverlayToolbarButton { scroll, cancel, pin, save, copy };

// Window levels of the overlay: 1000 stays above everything (the capture roles), lower
// levels float above normal windows (the editors' overlays, level 3).
inline constexpr int kSelectionOverlayScreenSaverLevel = 1000;

struct SelectionOverlayConfiguration {
    std::optional<platform::Rect> watermarkDocumentRect;
    std::optional<platform::Size> watermarkPixelSize;
    std::optional<platform::Date> documentCreatedAt;
    std::optional<platform::Rect> windowFrame;  // none: the union of all screens
    int windowLevel = kSelectionOverlayScreenSaverLevel;
    std::optional<platform::Rect> initialLockedSelectionRect;
    bool isTeachingPen = false;
    std::set<SelectionOverlayToolbarButton> hiddenMainToolbarButtons;
    bool showsAnnotationToolbarButtons = true;
    bool showsFinishEditingButton = false;
    bool allowsSelectionGeometryEditing = true;
    bool showsSelectionBorder = true;
    bool showsMosaicRectangleSelectionOutline = true;
    bool showsSelectionMeasurementControl = true;
    bool allowsPassiveColorSampler = true;
    bool usesArrowCursorWhenIdle = false;
    bool usesMoveCursorInsideSelectionWhenIdle = false;
    double outsideSelectionDimAlpha = 0.34;
    bool usesWindowBoundsForLayout = false;
    bool completesBeforeOrderingOut = false;
    std::vector<CaptureAnnotation> initialAnnotations;
    std::vector<EraserMask> initialEraserMasks;
    std::unordered_set<platform::Uuid> suppressedAnnotationIDs;
    std::function<void()> annotationInteractionBegan;
    std::function<void(std::optional<platform::Uuid>)> annotationInteractionTargetBegan;
    std::function<void()> annotationInteractionEnded;
    std::function<void()> annotationHistoryChanged;
    std::function<void(double)> longImageScrollHandler;
    std::function<void(double, platform::Point)> pinnedImageScaleHandler;
    std::function<void(platform::Point)> pinnedImageDragBegan;
    std::function<void(platform::Point)> pinnedImageDragChanged;
    std::function<void()> pinnedImageDragEnded;
    std::function<void(platform::Point)> pinnedImageContextMenuHandler;
    std::function<void(PinnedImageWindowCommand)> pinnedImageWindowCommandHandler;
    std::function<void()> pinnedImageToolbarToggleHandler;
    // Last step of key handling; answers whether it used the key.
    std::function<bool(const platform::KeyEvent&)> additionalKeyDownHandler;
    bool showsMainToolbar = true;
    bool allowsWindowSelection = true;
    std::optional<CaptureCompletionAction> automaticSelectionAction;
    std::optional<platform::Color> selectionBorderColor;  // none: the view's selection blue
    double selectionBorderWidth = 2;                      // 0: a one-device-pixel hairline
    std::optional<platform::Color> selectionFillColor;
    std::optional<double> initialSelectionCornerRadius;
    bool showsBackgroundSnapshot = true;
    std::function<void(const platform::KeyEvent&)> shortcutFeedbackHandler;
    // An embedding editor's own scene: when set, the overlay's frames show its tiles instead of
    // its own scene's, the colour sampler reads its picture and the slow-frame report its
    // counters.
    EditingSceneTilesProvider editingSceneTiles;
    EditingSceneSamplingTileProvider editingSceneSamplingTile;
    EditingSceneMetricsProvider editingSceneMetrics;
    std::optional<std::string> performanceSurface;
    std::optional<SelectionToolbarState::ToolbarShortcut> pinToolbarShortcut =
        SelectionToolbarState::defaultPinToolbarShortcut();

    // Region capture: every field at its default. Each call returns a fresh copy.
    static SelectionOverlayConfiguration standard();
    // Text recognition: a tinted drag over the live screen that hands the region over on release.
    static SelectionOverlayConfiguration textRecognition();
    // The presentation pen over `frame` (the union of all screens).
    static SelectionOverlayConfiguration teachingPen(const platform::Rect& frame);
};

}  // namespace tarnix
