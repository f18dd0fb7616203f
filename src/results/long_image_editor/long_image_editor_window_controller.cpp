/*
 * Runs the window in which one tall image is scrolled and annotated. The document, an image with
 * annotations and eraser masks in y-down image points, is the lasting state; the embedded overlay
 * edits a copy mapped to the slice it covers. Scrolling, resizing and moving first merge the
 * overlay's edits through the mapping they were drawn in, then hand it a new slice and mapping.
 * During a drawing gesture the scroll position is held and such refreshes wait for its end. Copy,
 * save and pin merge the edits, then render the whole document, which stays cached until an edit
 * changes it. After stop() the editor cannot be presented again.
 */
#include "results/long_image_editor/long_image_editor_window_controller.h"

#include <algorithm>
#include <cctype>
#include <cmath>
#include <utility>

#include "annotation/final_image_rendering.h"
#include "overlay/core/pinned_image_window_command.h"
#include "overlay/core/selection_overlay.h"
#include "overlay/core/toolbar_state/options_toolbar_layout.h"
#include "overlay/core/toolbar_state/toolbar_geometry.h"
#include "overlay/selection/selection_overlay_view.h"
#include "overlay/selection/selection_overlay_window.h"
#include "platform/core/dispatch.h"
#include "platform/core/system_log.h"
#include "platform/drawing/image_slice.h"
#include "platform/x11/key_codes.h"
#include "settings/app_settings.h"
#include "settings/l10n.h"
#include "settings/selection_toolbar_state.h"

namespace tarnix {

using platform::Image;
using platform::Point;
using platform::Rect;
using platform::Size;

namespace {

// One wheel notch handed up by the overlay, in view points.
constexpr double kOverlayWheelLineStep = 48;

// Tool styles of the editor's overlays when the application gave no store: kept in memory.
AnnotationToolPreferencesStoring& longImageSessionToolPreferences() {
    // Made on first use and shared by all editors without a store of their own, so a style picked
    // in one is still set in the next until the process ends.
    static InMemoryAnnotationToolPreferences store;
    return store;
}

// The complete renderer used when the services bring none. It sees the whole image, not the
// visible slice.
std::expected<Image, LongImageRenderError> renderCompleteInStrips(
    const Image& image, const std::vector<CaptureAnnotation>& annotations,
    const std::vector<EraserMask>& masks) {
    // With nothing to draw, the image is its own result: no strips are run, and this path cannot
    // fail.
    if (annotations.empty() && masks.empty()) return image;
    return CaptureAnnotationRenderer::renderInStrips(image, annotations, masks);
}

// Colours of the overlay's palette, all shown.
constexpr int kOverlayPaletteCount = 20;

// The smallest overlay that holds both toolbars whole and apart, whatever tool is on: the
// main toolbar inside its bottom-right corner, 8 points in, and the widest and tallest
// options toolbar 8 points above it, 8 points clear of the top and of both sides.
Size toolbarsMinimumOverlaySize(double mainToolbarWidth) {
    namespace TS = SelectionToolbarState;
    constexpr double kMargin = 8;
    // The toolbars stand one above the other, so widths compete for the maximum while heights add
    // up.
    double width = mainToolbarWidth, optionsHeight = 0;
    for (auto kind :
         {OptionsToolbarKind::shape, OptionsToolbarKind::arrow, OptionsToolbarKind::brush,
          OptionsToolbarKind::marker, OptionsToolbarKind::mosaic, OptionsToolbarKind::text,
          OptionsToolbarKind::number, OptionsToolbarKind::magnifier, OptionsToolbarKind::eraser}) {
        width = std::max(width, TS::optionsToolbarWidth(kOverlayPaletteCount, kind));
        optionsHeight = std::max(optionsHeight, TS::optionsToolbarHeight(kOverlayPaletteCount, kind));
    }
    // With a main toolbar 600 wide, no options toolbar wider and the tallest 80 high, this gives
    // 616 by 104 plus the button step: two side margins, and three margins in the stack.
    return {width + 2 * kMargin, kMargin + TS::mainToolbarButtonStep + kMargin + optionsHeight + kMargin};
}

// Works byte by byte. The cast matters: std::tolower is undefined for negative values, which the
// bytes of a non-ASCII character become where char is signed.
std::string lowered(std::string text) {
    for (char& c : text) c = char(std::tolower(static_cast<unsigned char>(c)));
    return text;
}

// The toolbar's rule for a shortcut: the unmodified characters, lower-cased, and the four
// modifiers exactly as the shortcut has them (a bare letter tolerates Shift).
bool matchesToolbarShortcut(const platform::KeyEvent& event,
                            const SelectionToolbarState::ToolbarShortcut& shortcut) {
    if (lowered(event.charactersIgnoringModifiers) != lowered(shortcut.key)) return false;
    const uint64_t mask = SelectionToolbarState::matchedModifierMask;
    const uint64_t flags = event.modifierFlags & mask;
    // A shortcut with modifiers, or one whose key is a name of several characters, needs exactly
    // its own modifiers; an extra Shift makes it fail.
    if (shortcut.modifiers != 0 || shortcut.key.size() > 1) return flags == (shortcut.modifiers & mask);
    const bool letter = std::isalpha(static_cast<unsigned char>(shortcut.key.front())) != 0;
    // For a bare "c", both c and Shift+C match but Control+C does not. For a bare digit or
    // punctuation mark even Shift is refused, since Shift usually types another character there.
    return letter ? (flags & ~platform::modifier_flag::shift) == 0 : flags == 0;
}

// Looks the action up in the toolbar's own shortcuts, so the editor and the overlay answer the
// same keys. An action without a shortcut matches no event.
bool matchesAction(const platform::KeyEvent& event, std::string_view action) {
    const auto shortcut =
        SelectionToolbarState::toolbarShortcut(action, SelectionToolbarState::defaultPinToolbarShortcut());
    return shortcut && matchesToolbarShortcut(event, *shortcut);
}

}  // namespace

// Construction takes two steps because weak_from_this() gives an empty pointer until a shared_ptr
// owns the object. Installed from the constructor, the handlers would hold that empty pointer and
// do nothing.
std::shared_ptr<LongImageEditorWindowController> LongImageEditorWindowController::create(
    const Image& image, const ScrollCaptureSeed& seed, std::optional<Rect> visibleFrame,
    std::optional<Size> preferredContentSize, LongImageEditorActions actions, AppLanguage language,
    LongImageEditorServices services) {
    std::shared_ptr<LongImageEditorWindowController> editor(new LongImageEditorWindowController(
        image, seed, visibleFrame, preferredContentSize, std::move(actions), language, std::move(services)));
    editor->installHandlers();
    return editor;
}

LongImageEditorWindowController::LongImageEditorWindowController(
    const Image& image, const ScrollCaptureSeed& seed, std::optional<Rect> visibleFrame,
    std::optional<Size> preferredContentSize, LongImageEditorActions actions, AppLanguage language,
    LongImageEditorServices services)
    : documentCreatedAt_(platform::now()),
      actions_(std::move(actions)),
      services_(std::move(services)),
      language_(language) {
    // From here on the renderer can be called without a check, which renderedImage() relies on.
    if (!services_.completeRenderer) services_.completeRenderer = renderCompleteInStrips;
    // The seed's annotations are y-up in its frozen picture; the document's are y-down.
    const double seedHeight = seed.frozenImage.pointSize().height;
    document_.image = image;
    for (const auto& a : seed.annotations) document_.annotations.push_back(a.flippedVertically(seedHeight));
    for (EraserMask mask : seed.eraserMasks) {
        // Standardized first, so that maxY is the upper edge even for a rectangle dragged
        // backwards. In a seed 800 points high, a mask from y 100 to 150 then lands at 650 to 700.
        const Rect r = mask.rect.standardized();
        mask.rect = Rect(r.minX(), seedHeight - r.maxY(), r.width(), r.height());
        document_.eraserMasks.push_back(std::move(mask));
    }
    availableVisibleFrame_ = visibleFrame.value_or(Rect(0, 0, 1200, 900));
    const Size preferred = preferredContentSize.value_or(Size(1000, 840));
    // The content takes the preferred size but never exceeds the visible frame, and is centred in
    // it. With both defaults, 1000 by 840 in 1200 by 900, its origin is (100, 30).
    const Size content(std::min(availableVisibleFrame_.width(), preferred.width),
                       std::min(availableVisibleFrame_.height(), preferred.height));
    const Point centre = availableVisibleFrame_.center();
    initialWindowFrame_ =
        Rect(centre.x - content.width / 2, centre.y - content.height / 2, content.width, content.height);
    window_ = std::make_unique<platform::ScrollDocumentWindow>(initialWindowFrame_, windowTitle(), image);
    // Needs the window to exist, since the viewport size comes from it. The scroll to 0 that
    // follows starts the editor at the top of the image.
    geometry_ = {image.pointSize(), window_->viewportSize(), 0};
    syncGeometry(0);
}

LongImageEditorWindowController::~LongImageEditorWindowController() {
    // The overlay's native window lives inside the editor's: it goes back to being a window of
    // its own before either is destroyed.
    if (overlay_) window_->release(overlay_->platformWindow());
    // Released explicitly here, so that the editor's window is still alive whatever the
    // declaration order of the two members.
    overlay_.reset();
}

// The window is owned by the editor and owns these handlers, so they hold the editor weakly; a
// strong pointer would make a cycle that keeps both alive.
void LongImageEditorWindowController::installHandlers() {
    std::weak_ptr<LongImageEditorWindowController> weak = weak_from_this();
    // The locked pointer lives until the body returns, so an event that makes the holder let go of
    // the editor cannot destroy it halfway through its own method.
    auto with = [weak](auto body) {
        return [weak, body](auto&&... args) {
            if (auto self = weak.lock()) body(*self, std::forward<decltype(args)>(args)...);
        };
    };
    platform::ScrollDocumentWindow::Handlers h;
    h.scrolled = with([](LongImageEditorWindowController& e) { e.windowDidScroll(); });
    h.resized = with([](LongImageEditorWindowController& e) { e.windowDidResize(); });
    h.moved = with([](LongImageEditorWindowController& e) { e.windowDidMoveOrChangeBacking(); });
    h.backingChanged = with([](LongImageEditorWindowController& e) { e.windowDidMoveOrChangeBacking(); });
    h.minimized = with([](LongImageEditorWindowController& e) { e.windowDidMiniaturize(); });
    h.restored = with([](LongImageEditorWindowController& e) { e.windowDidDeminiaturize(); });
    h.willClose = with([](LongImageEditorWindowController& e) { e.windowWillClose(); });
    // Written out because it must return a value, which the wrapper above does not. Once the
    // editor is gone, the key counts as not handled.
    h.keyDown = [weak](const platform::KeyEvent& event) {
        auto self = weak.lock();
        return self && self->handleKeyDown(event);
    };
    h.flagsChanged =
        with([](LongImageEditorWindowController& e, uint64_t flags) { e.handleFlagsChanged(flags); });
    h.contextMenu = with([](LongImageEditorWindowController& e, Point p) {
        platform::popUpContextMenu(e.makeContextMenu(), p);
    });
    window_->setHandlers(std::move(h));
}

std::string LongImageEditorWindowController::windowTitle() const {
    const L10n l10n{language_};
    return l10n.text(titleStyle_ == LongImageEditorTitleStyle::fullScreenCapture
                         ? L10n::Key::fullScreenCaptureEditorTitle
                         : L10n::Key::longImageEditorTitle);
}

// ---- geometry ------------------------------------------------------------------------------

void LongImageEditorWindowController::readScrollOffset() {
    // The window scrolls in displayed points, geometry_ counts in image points: a scrollY of 230
    // at scale 0.46 is an offset of 500. The lower bound on the scale keeps the quotient from
    // blowing up.
    const double s = std::max(window_->documentScale(), long_image::kMinimumDisplayScale);
    geometry_.scrollOffset = window_->scrollY() / s;
}

// Moves the view to an offset given in image points. The viewport is read first, and the flag
// keeps windowDidScroll() from treating the move as the user's, so callers refresh the overlay
// themselves where they need it.
void LongImageEditorWindowController::syncGeometry(double scrollOffset) {
    geometry_.viewportSize = window_->viewportSize();
    geometry_.scrollOffset = scrollOffset;
    restoringLockedOrigin_ = true;  // the program moves the view: no merge and refresh per step
    window_->scrollTo(scrollOffset * window_->documentScale());
    restoringLockedOrigin_ = false;
    // Read back from the window, so that geometry_ holds the position actually reached, not the
    // one asked for.
    readScrollOffset();
}

// Sets the width first and the height second, because the height of the displayed document depends
// on the width it is fitted to.
void LongImageEditorWindowController::fitWindowForFullScreenCapture() {
    const Size image = geometry_.imageSize;
    // Written as a negated comparison so that a NaN size is turned away along with zero and
    // negative ones.
    if (!(image.width > 0) || !(image.height > 0)) return;
    const Rect available = availableVisibleFrame_;
    Rect frame = window_->contentFrame();
    // Up to 15 per cent wider than the initial window: 1000 becomes 1150, while 1100 in a visible
    // frame 1200 wide stops at 1200.
    const double width = std::min(initialWindowFrame_.width() * 1.15, available.width());
    frame = Rect(available.midX() - width / 2, frame.minY(), width, frame.height());
    window_->setContentFrame(frame);
    // Keeps the end of the image from rising above the bottom of the viewport. With an image 3000
    // high and 1000 visible, the offset stays within 0 to 2000; an image shorter than the viewport
    // gives 0.
    auto clampedOffset = [this] {
        const double s = std::max(geometry_.displayScale(), long_image::kMinimumDisplayScale);
        const double visible = geometry_.viewportSize.height / s;
        return std::min(std::max(geometry_.imageSize.height - visible, 0.0),
                        std::max(geometry_.scrollOffset, 0.0));
    };
    syncGeometry(clampedOffset());
    // A short image gets a window just as high as itself; a long one fills the available height
    // and scrolls.
    const double height = std::min(available.height(), window_->documentHeight());
    frame = window_->contentFrame();
    const Point centre = available.center();
    window_->setContentFrame(
        Rect(centre.x - frame.width() / 2, centre.y - height / 2, frame.width(), height));
    // The new height changes how much of the image is visible, so the offset is limited once more.
    syncGeometry(clampedOffset());
}

// Gives the overlay's place in screen coordinates. An empty rectangle means there is nothing to
// cover, and the callers that build or refresh the overlay then stop.
Rect LongImageEditorWindowController::overlayScreenFrame() const {
    if (!window_) return Rect();
    const Rect viewport = window_->viewportFrameOnScreen();
    // The visible part of the document: the whole viewport, or less when the image ends above
    // its bottom edge.
    const double visible =
        std::min(viewport.height(), std::max(0.0, window_->documentHeight() - window_->scrollY()));
    // Screen y grows upwards, so the part is hung from the viewport's top edge. A document 500
    // high in a viewport of 700 leaves the lowest 200 points free.
    return Rect(viewport.minX(), viewport.maxY() - visible, viewport.width(), visible);
}

// Ties the visible part of the image to the overlay's height and scale. It uses geometry_ as it
// stands, so the scroll offset must have been read before.
long_image::OverlayMapping LongImageEditorWindowController::currentMapping() const {
    const Rect frame = overlayScreenFrame();
    return {geometry_.visibleImageRect(), frame.height(), geometry_.displayScale()};
}

// The slice under the overlay, sized in the overlay's points: only its rows are read, scaled
// down to the pixels the overlay shows them with (the image's own when it is shown enlarged).
std::optional<Image> LongImageEditorWindowController::sliceBackground(
    const long_image::OverlayMapping& m) const {
    const Image& image = document_.image;
    if (image.isNull()) return std::nullopt;
    const double py = image.scaleY();
    // Rounded outwards, so that rows only partly in view are included: at 2 pixels per point,
    // 100.3 to 200.6 points reads rows 200 up to, but not including, 402. The lower bound of y1
    // keeps the row count from going negative.
    const int y0 = std::clamp(int(std::floor(m.sliceRect.minY() * py)), 0, image.pixelHeight());
    const int y1 = std::clamp(int(std::ceil(m.sliceRect.maxY() * py)), y0, image.pixelHeight());
    const Size points(m.sliceRect.width() * m.displayScale, m.overlayHeight);
    if (y1 <= y0 || !(points.width > 0) || !(points.height > 0)) return std::nullopt;
    // Points become device pixels here; the factor is held at 1 or more.
    const double backing = std::max(1.0, window_->backingScaleFactor());
    const int pixelWidth = int(std::ceil(points.width * backing));
    const int pixelHeight = int(std::ceil(points.height * backing));
    // Shown smaller than the image: the rows come from the scaled image's tiles, so a scroll
    // scales only the rows it uncovers.
    if (pixelWidth < image.pixelWidth()) {
        // Positions are counted in rows of the scaled-down image. For an image 2000 pixels wide
        // shown on 920, the factor is 0.46, so a slice starting at image row 1000 starts at scaled
        // row 460.
        const double rowsPerImagePixel = double(pixelWidth) / image.pixelWidth();
        const int top = int(std::lround(m.sliceRect.minY() * py * rowsPerImagePixel));
        if (auto band = sliceRows_.band(image, pixelWidth, top, pixelHeight, points)) return band;
    }
    // Reached when the image is shown at its own pixel width or wider, and when the tiles gave no
    // band.
    auto slice = platform::imageRowBand(image, y0, y1 - y0, points, pixelWidth, pixelHeight);
    if (!slice) return image.withPointSize(points);
    return slice;
}

// ---- presenter -----------------------------------------------------------------------------

void LongImageEditorWindowController::setTitleStyle(LongImageEditorTitleStyle style) {
    // Beyond saving work, this keeps a repeated call from refitting a window the user has resized
    // since.
    if (style == titleStyle_) return;
    titleStyle_ = style;
    window_->setTitle(windowTitle());
    if (style == LongImageEditorTitleStyle::fullScreenCapture) fitWindowForFullScreenCapture();
}

// May be called again: an overlay already there is only refreshed. After stop() it does nothing.
void LongImageEditorWindowController::present() {
    if (didStop_) return;
    window_->makeKeyAndOrderFront();
    window_->focusDocument();
    presentEditingOverlay();
}

void LongImageEditorWindowController::applyLanguage(AppLanguage language) {
    if (language == language_) return;
    language_ = language;
    if (window_) window_->setTitle(windowTitle());
    // Only an overlay that exists needs telling; one built later reads language_ from here.
    if (overlay_ && overlay_->overlay()) overlay_->overlay()->updateLanguage(language);
}

// The one-way end of the editor. It merges nothing, so a caller that wants the last edits must
// commit them first.
void LongImageEditorWindowController::stop() {
    if (didStop_) return;
    // Set before anything is torn down, so that window events raised by the steps below return
    // early instead of building a scene or refreshing the overlay again.
    didStop_ = true;
    interactionLocked_ = false;
    lockedScrollY_.reset();
    // Done while the window and the document are still intact: the overlay's native window has to
    // leave the editor's window, and the row cache goes with it.
    retireOverlay();
    presented_.reset();
    presentedDocument_ = {};
    // Nothing of the image stays: the document, the cached complete image and the view's picture.
    // The allocator's usual policy first, so that the scene's frees give its memory back.
    editingSceneMemoryHold_.reset();
    editingScene_.reset();
    document_ = {};
    rendered_.reset();
    window_->setImage(Image());
    window_->orderOut();
    if (didNotifyClose_) return;
    didNotifyClose_ = true;
    // Moved out first, so that the editor no longer holds what the callback captured, and the
    // callback runs once at most.
    auto handler = std::move(onClose_);
    onClose_ = nullptr;
    // On a later turn: the holder may release the editor, which may be handling an event now.
    if (handler) platform::MainQueue::async(std::move(handler));
}

void LongImageEditorWindowController::closeEditor() {
    if (didStop_) return;
    // If this raises the willClose event, windowWillClose() has already stopped the editor and the
    // call below returns at once; if it does not, the call below does the work.
    window_->performClose();
    stop();
}

// ---- window reactions ----------------------------------------------------------------------

void LongImageEditorWindowController::windowDidScroll() {
    // The flag marks scrolls made by syncGeometry() and restoreLockedScrollPosition(). Without it,
    // putting the position back would come straight back here.
    if (restoringLockedOrigin_ || didStop_) return;
    // The gesture is drawn on a fixed slice, so a scroll in its midst is undone instead of
    // followed.
    if (interactionLocked_) {
        restoreLockedScrollPosition();
        return;
    }
    // Must come before the refresh, which replaces both the view's contents and presented_, the
    // mapping that the edits need to find their place in the document.
    commitOverlayEdits();
    readScrollOffset();
    refreshEditingOverlay();
}

void LongImageEditorWindowController::windowDidResize() {
    if (didStop_) return;
    const double s = std::max(geometry_.displayScale(), long_image::kMinimumDisplayScale);
    const double visible =
        geometry_.imageSize.width > 0 ? geometry_.viewportSize.height / s : geometry_.viewportSize.height;
    // During a gesture the overlay keeps the slice it is drawing on (and the mapping its edits
    // are merged with); it gets the new one when the gesture ends.
    if (!interactionLocked_) commitOverlayEdits();
    // The offset is in image points, so the same row stays at the top when the scale changes,
    // except near the end of the image, where it is pulled back to keep the viewport filled.
    syncGeometry(
        std::min(std::max(geometry_.imageSize.height - visible, 0.0), std::max(geometry_.scrollOffset, 0.0)));
    if (interactionLocked_) {
        refreshPending_ = true;
        // The lock moves to the new position. The old one was counted at the previous scale, and
        // going back to it would show another part of the image.
        lockedScrollY_ = window_->scrollY();
        return;
    }
    refreshEditingOverlay();
}

// A move changes where the overlay must lie on the screen, and a new backing scale changes how
// many pixels its slice needs, so both end in the same refresh.
void LongImageEditorWindowController::windowDidMoveOrChangeBacking() {
    if (didStop_) return;
    if (interactionLocked_) {
        refreshPending_ = true;
        return;
    }
    commitOverlayEdits();
    refreshEditingOverlay();
}

void LongImageEditorWindowController::windowDidMiniaturize() {
    // The overlay is a child of the window and goes with it.
    if (overlay_) overlay_->orderOut();
}

void LongImageEditorWindowController::windowDidDeminiaturize() {
    if (didStop_ || !overlay_) return;
    // Refreshed before it is brought back, so that it reappears with the current slice in the
    // right place.
    refreshEditingOverlay();
    overlay_->platformWindow().orderFrontRegardless();
}

void LongImageEditorWindowController::windowWillClose() {
    commitOverlayEdits();
    stop();
}

// ---- overlay -------------------------------------------------------------------------------

void LongImageEditorWindowController::presentEditingOverlay() {
    if (didStop_) return;
    if (overlay_) {
        refreshEditingOverlay();
        return;
    }
    readScrollOffset();
    const Rect frame = overlayScreenFrame();
    const long_image::OverlayMapping mapping = currentMapping();
    // With no visible area no overlay is made and the editor stays without one; the next present()
    // or toggle tries again.
    if (!(frame.width() > 0) || !(frame.height() > 0)) return;
    // Comes before the background, which is a plain slice if the scene exists and a picture with
    // annotations burnt in if it does not.
    ensureEditingScene();
    const auto [background, suppressed] = overlayBackground(mapping, document_.annotations);
    // Besides the mapped annotations and masks, this returns the state as presented, the baseline
    // against which later edits are compared.
    const long_image::OverlayDocument mapped = long_image::documentForOverlay(document_, mapping);

    std::weak_ptr<LongImageEditorWindowController> weak = weak_from_this();
    auto with = [weak](auto body) {
        return [weak, body](auto&&... args) {
            if (auto self = weak.lock()) body(*self, std::forward<decltype(args)>(args)...);
        };
    };
    SelectionOverlayConfiguration c;
    c.documentCreatedAt = documentCreatedAt_;
    c.windowFrame = frame;
    c.windowLevel = 3;
    // The selection is the whole overlay and cannot be altered, so the selection tools serve here
    // purely as an annotation surface over the slice.
    c.initialLockedSelectionRect = Rect(0, 0, frame.width(), frame.height());
    c.isTeachingPen = false;
    // Pinning is still offered by the context menu, though its button is hidden.
    c.hiddenMainToolbarButtons = {SelectionOverlayToolbarButton::scroll,
                                  SelectionOverlayToolbarButton::cancel, SelectionOverlayToolbarButton::pin};
    c.showsAnnotationToolbarButtons = true;
    c.showsFinishEditingButton = true;
    c.showsMainToolbar = true;
    c.allowsSelectionGeometryEditing = false;
    c.showsSelectionBorder = false;
    c.selectionBorderWidth = 2;
    c.showsMosaicRectangleSelectionOutline = true;
    c.showsSelectionMeasurementControl = false;
    c.allowsPassiveColorSampler = false;
    c.usesArrowCursorWhenIdle = true;
    c.usesMoveCursorInsideSelectionWhenIdle = false;
    c.outsideSelectionDimAlpha = 0;
    c.usesWindowBoundsForLayout = true;
    c.completesBeforeOrderingOut = true;
    c.allowsWindowSelection = true;
    c.showsBackgroundSnapshot = true;
    c.initialAnnotations = mapped.annotations;
    c.initialEraserMasks = mapped.masks;
    c.suppressedAnnotationIDs = suppressed;
    c.annotationInteractionTargetBegan =
        with([](LongImageEditorWindowController& e, std::optional<platform::Uuid> id) {
            e.prepareBackground(id);
        });
    // Two kinds of empty answer: nullopt says there is no scene to draw from, while an error says
    // that drawing from it failed.
    c.editingSceneTiles = [weak](const std::vector<CaptureAnnotation>& annotations,
                                 const std::vector<EraserMask>& masks, const Rect& rect)
        -> std::expected<std::optional<std::vector<CaptureAnnotationRenderer::EditingScene::Tile>>,
                         LongImageRenderError> {
        auto self = weak.lock();
        if (!self) return std::nullopt;
        return self->editingSceneTiles(annotations, masks, rect);
    };
    c.editingSceneSamplingTile = [weak](const std::vector<CaptureAnnotation>& annotations,
                                        const std::vector<EraserMask>& masks, const Rect& rect)
        -> std::expected<std::optional<EditingSceneSamplingTile>, LongImageRenderError> {
        auto self = weak.lock();
        if (!self) return std::nullopt;
        return self->editingSceneSamplingTile(annotations, masks, rect);
    };
    c.editingSceneMetrics = [weak]() -> std::optional<CaptureAnnotationRenderer::EditingScene::Metrics> {
        auto self = weak.lock();
        return self ? self->editingSceneMetrics() : std::nullopt;
    };
    // The begin and end callbacks bracket one gesture. Between them the view does not scroll and
    // no edits are merged on a history change.
    c.annotationInteractionBegan = with([](LongImageEditorWindowController& e) { e.beginInteractionLock(); });
    c.annotationInteractionEnded = with([](LongImageEditorWindowController& e) { e.endInteractionLock(); });
    c.annotationHistoryChanged =
        with([](LongImageEditorWindowController& e) { e.overlayHistoryDidChange(); });
    c.longImageScrollHandler =
        with([](LongImageEditorWindowController& e, double d) { e.scrollFromOverlay(d); });
    // The same handler as the window's, so the shortcuts work whichever of the two windows has the
    // keyboard.
    c.additionalKeyDownHandler = [weak](const platform::KeyEvent& event) {
        auto self = weak.lock();
        return self && self->handleKeyDown(event);
    };
    c.pinnedImageContextMenuHandler = with([](LongImageEditorWindowController& e, Point p) {
        platform::popUpContextMenu(e.makeContextMenu(), p);
    });
    c.pinnedImageToolbarToggleHandler = with([](LongImageEditorWindowController& e) {
        // After the overlay's own key handling has finished with the event.
        std::weak_ptr<LongImageEditorWindowController> later = e.weak_from_this();
        platform::MainQueue::async([later] {
            if (auto self = later.lock()) self->dismissEditingOverlay();
        });
    });
    c.performanceSurface =
        titleStyle_ == LongImageEditorTitleStyle::fullScreenCapture ? "full_screen" : "scroll";
    c.pinToolbarShortcut = SelectionToolbarState::defaultPinToolbarShortcut();
    // The watermark is laid out over the whole image, not over the slice, so this rectangle may
    // reach far outside the overlay. The mask is only a carrier to get the rectangle mapped.
    c.watermarkDocumentRect =
        long_image::maskToOverlay(EraserMask{{}, Rect(Point(), geometry_.imageSize), {}}, mapping).rect;
    if (!document_.image.isNull()) c.watermarkPixelSize = document_.image.pixelSize();

    AppSettings settings;
    settings.language = language_;
    // Must be the count used in toolbarsMinimumOverlaySize(), or the options toolbars would be
    // measured at other sizes than they are drawn.
    settings.paletteVisibleCount = kOverlayPaletteCount;

    auto overlay = std::make_shared<SelectionOverlayWindow>(
        c, with([](LongImageEditorWindowController& e, std::optional<CaptureSelectionResult> result) {
            e.handleOverlaySelection(std::move(result));
        }));
    AnnotationToolPreferencesStoring& store =
        services_.toolPreferencesStore ? *services_.toolPreferencesStore : longImageSessionToolPreferences();
    installSelectionOverlay(*overlay, background, background, settings, c, Rect(Point(), frame.size), store,
                            nullptr);
    overlay->setAcceptsMouseMovedEvents(true);
    overlay->installEscapeKeyMonitor();
    overlay_ = overlay;
    // Depends on overlay_, so it comes after the assignment.
    syncFrameMemoryHold();
    // No revision is known yet, so the first commit looks at the overlay's document whatever its
    // revision.
    lastCommittedOverlayRevision_.reset();
    // Mapping and baseline belong together: a merge with one from this slice and the other from an
    // earlier one would put edits in the wrong place.
    presented_ = mapping;
    presentedDocument_ = mapped.presented;
    // Embedded and placed before it is presented, so that it is already in position when it
    // appears.
    window_->embed(overlay->platformWindow());
    window_->placeEmbedded(overlay->platformWindow(), frame);
    overlay->present();
    // The window never gets smaller than the toolbars need (a smaller one grows now, and the
    // overlay follows through the resize).
    if (SelectionOverlaying* view = overlay->overlay())
        if (const auto toolbar = view->toolbarAndFinishButtonFrames())
            window_->setMinimumViewportSize(toolbarsMinimumOverlaySize(toolbar->first.width()));
}

// Hands the overlay the slice now in view and replaces all it holds. Edits not yet merged would be
// lost, so callers reacting to a change of geometry commit first.
void LongImageEditorWindowController::refreshEditingOverlay() {
    if (didStop_ || !overlay_) return;
    SelectionOverlaying* view = overlay_->overlay();
    // A completed overlay is on its way out and is left as it is.
    if (view == nullptr || overlay_->didCompleteSelection()) return;
    const Rect frame = overlayScreenFrame();
    if (!(frame.width() > 0) || !(frame.height() > 0)) return;
    const long_image::OverlayMapping mapping = currentMapping();
    const long_image::OverlayDocument mapped = long_image::documentForOverlay(document_, mapping);
    ensureEditingScene();
    auto [background, suppressed] = overlayBackground(mapping, document_.annotations);
    // The watermark's canvas is fixed to the image, so its place in the overlay shifts with each
    // new slice.
    if (!document_.image.isNull())
        view->setWatermarkCanvasOverride(SelectionOverlaying::WatermarkCanvas{
            long_image::maskToOverlay(EraserMask{{}, Rect(Point(), geometry_.imageSize), {}}, mapping).rect,
            document_.image.pixelSize()});
    // Set before the view gets its new document, because the scene callbacks that draw it convert
    // coordinates through presented_.
    presented_ = mapping;
    presentedDocument_ = mapped.presented;
    window_->placeEmbedded(overlay_->platformWindow(), frame);
    view->replaceDocument(std::move(background), mapped.annotations, mapped.masks, std::move(suppressed),
                          Rect(Point(), frame.size));
    // The document was handed over afresh: the next merge compares with what the view holds now.
    lastCommittedOverlayRevision_ = view->editorDocumentRevision();
}

// Ends editing but not the editor: the window stays open and shows the annotated image itself. If
// an action has already stopped the editor, the overlay is gone and this returns at once.
void LongImageEditorWindowController::dismissEditingOverlay() {
    if (!overlay_) return;
    commitOverlayEdits();
    // The overlay may go in the middle of a gesture, whose end would then never be reported; a
    // lock left on would undo all later scrolling.
    if (interactionLocked_) {
        restoreLockedScrollPosition();
        interactionLocked_ = false;
        lockedScrollY_.reset();
    }
    refreshPending_ = false;
    // With the overlay gone, its annotations would vanish from view, so the window's picture is
    // replaced by the complete render. If that fails, the window keeps the picture it has.
    auto rendered = renderedImage();
    if (rendered)
        window_->setImage(*rendered);
    else
        platform::systemLog("tarnix long image preview render failed: " +
                            std::string(toString(rendered.error().stage())));
    retireOverlay();
    presented_.reset();
    if (didStop_) return;
    window_->makeKeyAndOrderFront();
    window_->focusDocument();
}

void LongImageEditorWindowController::toggleEditingOverlay() {
    if (overlay_)
        dismissEditingOverlay();
    else
        presentEditingOverlay();
}

// The overlay window goes now; it is destroyed on a later turn (it may be handling the event
// that ended it), after its native window has left the editor's.
void LongImageEditorWindowController::retireOverlay() {
    // Taken out of the member first, so that whatever the steps below set off finds no overlay to
    // work on.
    auto overlay = std::move(overlay_);
    overlay_.reset();
    syncFrameMemoryHold();
    // The scaled rows serve only the overlay's background, so they are not kept without one.
    sliceRows_.clear();
    if (!overlay) return;
    overlay->orderOut();
    window_->release(overlay->platformWindow());
    // The empty task does its work by holding the pointer: this reference is let go when the main
    // queue has run it.
    platform::MainQueue::async([overlay] {});
}

// Brings what was edited in the overlay into the document. It can be called freely, before each
// change of slice and each action, because a revision already merged is skipped.
void LongImageEditorWindowController::commitOverlayEdits() {
    if (!overlay_) return;
    SelectionOverlaying* view = overlay_->overlay();
    if (view == nullptr) return;
    SelectionOverlaying::Document edited = view->commitDocument();
    // Without a mapping the edits cannot be placed. An unchanged revision means that nothing was
    // edited since the last merge or refresh.
    if (!presented_ || lastCommittedOverlayRevision_ == edited.revision) return;
    lastCommittedOverlayRevision_ = edited.revision;
    // The cached complete image is dropped only if the merge changed the document, so copying and
    // then saving without an edit renders once.
    if (long_image::mergeOverlayEdits(document_, presentedDocument_, edited.annotations, edited.eraserMasks,
                                      *presented_))
        rendered_.reset();
}

// ---- interaction lock ----------------------------------------------------------------------

void LongImageEditorWindowController::beginInteractionLock() {
    // A second begin must not replace the position held since the first.
    if (interactionLocked_) return;
    interactionLocked_ = true;
    lockedScrollY_ = window_->scrollY();
}

void LongImageEditorWindowController::restoreLockedScrollPosition() {
    // Nothing is done during a restore already under way, without a held position, or when the
    // view is already there.
    if (restoringLockedOrigin_ || !lockedScrollY_ || window_->scrollY() == *lockedScrollY_) return;
    restoringLockedOrigin_ = true;
    window_->scrollTo(*lockedScrollY_);
    restoringLockedOrigin_ = false;
}

void LongImageEditorWindowController::endInteractionLock() {
    if (interactionLocked_) {
        restoreLockedScrollPosition();
        // Unlocked before the history call below, which returns without merging while the lock is
        // on.
        interactionLocked_ = false;
        lockedScrollY_.reset();
    }
    overlayHistoryDidChange();
    // A resize, move or scale change put off during the gesture: the edit is merged with the
    // mapping it was drawn in, then the overlay gets the new slice.
    if (std::exchange(refreshPending_, false)) {
        commitOverlayEdits();
        refreshEditingOverlay();
    }
}

void LongImageEditorWindowController::overlayHistoryDidChange() {
    if (interactionLocked_ || !overlay_) return;
    SelectionOverlaying* view = overlay_->overlay();
    // Text or a watermark still being typed is not merged on each change; a later commit takes it
    // in.
    if (view != nullptr && view->isEditingTextOrWatermark()) return;
    commitOverlayEdits();
}

// A positive delta scrolls towards the top: 2 notches from a scrollY of 500 lead to 404. This
// scroll is not flagged as the program's own, so a resulting scroll event refreshes the overlay.
void LongImageEditorWindowController::scrollFromOverlay(double delta) {
    if (interactionLocked_ || didStop_) return;
    // If windowDidScroll() commits again after this, it finds the same revision and does nothing.
    commitOverlayEdits();
    window_->scrollTo(window_->scrollY() - delta * kOverlayWheelLineStep);
}

// ---- editing scene -------------------------------------------------------------------------

bool LongImageEditorWindowController::ensureEditingScene() {
    // Created on first need and then kept until stop(). If creation fails the pointer stays null,
    // so the next call tries again.
    if (!editingScene_ && !didStop_ && !document_.image.isNull()) {
        editingScene_ = CaptureAnnotationRenderer::EditingScene::create(document_.image, false);
        syncFrameMemoryHold();
    }
    return editingScene_ != nullptr;
}

// Frames are drawn from the scene only while the overlay is up; the complete render runs its
// strips on the renderer's worker threads, whose heaps nothing frees into once it is done, so
// it runs under the allocator's usual policy: held, their heaps' tops stayed mapped after the
// editor closed (malloc_trim shrinks only the main heap's top).
void LongImageEditorWindowController::syncFrameMemoryHold() {
    // To be called after a change to any of these four conditions. It only acts on a difference,
    // so extra calls cost nothing.
    const bool wanted = editingScene_ && overlay_ && !didStop_ && !completeRenderRunning_;
    if (wanted && !editingSceneMemoryHold_)
        editingSceneMemoryHold_.emplace();
    else if (!wanted)
        editingSceneMemoryHold_.reset();
}

// Returns the picture to lie under the overlay and the ids of the annotations already in it, which
// the overlay must not draw a second time.
std::pair<std::optional<Image>, std::unordered_set<platform::Uuid>>
LongImageEditorWindowController::overlayBackground(const long_image::OverlayMapping& mapping,
                                                   const std::vector<CaptureAnnotation>& baked) const {
    // The scene draws all annotations itself, so the slice stays bare and none are suppressed.
    if (editingScene_) return {sliceBackground(mapping), {}};
    // No scene: the overlay cannot draw the document's redactions at their strength, so what
    // it does not edit is burnt into its background.
    std::unordered_set<platform::Uuid> bakedIDs;
    for (const CaptureAnnotation& a : baked) bakedIDs.insert(a.id);
    std::vector<EraserMask> masks;
    // A mask is burnt in only if it erases part of a baked annotation; the others concern
    // annotations the overlay still draws.
    for (const EraserMask& m : document_.eraserMasks)
        if (std::any_of(m.affectedAnnotationIDs.begin(), m.affectedAnnotationIDs.end(),
                        [&](const platform::Uuid& id) { return bakedIDs.contains(id); }))
            masks.push_back(m);
    auto region = CaptureAnnotationRenderer::renderRegion(document_.image, baked, masks, mapping.sliceRect);
    const Image picture = region && !region->isNull() ? *region : document_.image;
    std::optional<Image> background;
    if (!picture.isNull())
        background = picture.withPointSize(
            Size(mapping.sliceRect.width() * mapping.displayScale, mapping.overlayHeight));
    std::unordered_set<platform::Uuid> suppressed;
    for (const CaptureAnnotation& a : document_.annotations)
        if (bakedIDs.contains(a.id)) suppressed.insert(a.id);
    return {std::move(background), std::move(suppressed)};
}

// The overlay's annotations and masks, in its own space, become the scene's, in the document's.
void LongImageEditorWindowController::updateEditingScene(const std::vector<CaptureAnnotation>& annotations,
                                                         const std::vector<EraserMask>& masks) {
    // Both the scene and presented_ must be set; the two callers check this before they come here.
    std::vector<CaptureAnnotation> inDocument;
    inDocument.reserve(annotations.size());
    for (const CaptureAnnotation& a : annotations)
        inDocument.push_back(long_image::sceneAnnotationToDocument(a, *presented_));
    std::vector<EraserMask> masksInDocument;
    masksInDocument.reserve(masks.size());
    for (const EraserMask& m : masks)
        masksInDocument.push_back(long_image::sceneMaskToDocument(m, *presented_));
    editingScene_->update(inDocument, masksInDocument);
}

// Draws what the overlay asks for in one frame, always as a single tile. The scene is first
// brought up to the overlay's state, which may include a stroke not yet merged into the document.
std::expected<std::optional<std::vector<CaptureAnnotationRenderer::EditingScene::Tile>>, LongImageRenderError>
LongImageEditorWindowController::editingSceneTiles(const std::vector<CaptureAnnotation>& annotations,
                                                   const std::vector<EraserMask>& masks, const Rect& rect) {
    if (!editingScene_ || !presented_) return std::nullopt;
    updateEditingScene(annotations, masks);
    // The size that follows from the mapping stands in until the overlay has a content view to
    // ask.
    Size output(presented_->sliceRect.width() * presented_->displayScale, presented_->overlayHeight);
    double outputPixelScale = 0;
    if (overlay_)
        if (const SelectionOverlayView* view = overlay_->contentView()) {
            output = view->bounds().size;
            outputPixelScale = view->backingScaleFactor();
        }
    // At the view's own pixels: shown smaller than the image, the slice's source pixels would be
    // drawn, converted and scaled down in every frame (about five times the pixels at 0.46).
    auto tile = editingScene_->presentationTile(rect, presented_->sliceRect, output, outputPixelScale);
    if (!tile) return std::unexpected(tile.error());
    return std::vector<CaptureAnnotationRenderer::EditingScene::Tile>{std::move(*tile)};
}

std::expected<std::optional<EditingSceneSamplingTile>, LongImageRenderError>
LongImageEditorWindowController::editingSceneSamplingTile(const std::vector<CaptureAnnotation>& annotations,
                                                          const std::vector<EraserMask>& masks,
                                                          const Rect& rect) {
    if (!editingScene_ || !presented_) return std::nullopt;
    updateEditingScene(annotations, masks);
    // Cut to the image, since the request may reach past its edges. The rectangle returned below
    // is mapped back from the cut one, so it matches the pixels that come with it.
    const Rect wanted = long_image::sceneRectToDocument(rect, *presented_)
                            .intersection(Rect(Point(), document_.image.pointSize()));
    if (wanted.isNull() || wanted.isEmpty()) return std::nullopt;
    auto image = editingScene_->assembledImage(wanted);
    if (!image) return std::unexpected(image.error());
    if (image->isNull()) return std::nullopt;
    return EditingSceneSamplingTile{long_image::documentRectToScene(wanted, *presented_), *image};
}

std::optional<CaptureAnnotationRenderer::EditingScene::Metrics>
LongImageEditorWindowController::editingSceneMetrics() const {
    if (!editingScene_) return std::nullopt;
    return editingScene_->metrics();
}

// Called as a gesture picks its annotation. With a scene there is nothing to prepare; otherwise
// one more attempt is made to create it before falling back to burning annotations in.
void LongImageEditorWindowController::prepareBackground(std::optional<platform::Uuid> target) {
    if (!overlay_ || !presented_ || editingScene_) return;
    SelectionOverlayView* view = overlay_->contentView();
    if (view == nullptr) return;
    if (ensureEditingScene()) {
        // From now on the scene draws every annotation; a slice that cannot be cut keeps the
        // old background.
        if (auto slice = sliceBackground(*presented_))
            view->replaceBackground(std::move(slice), std::unordered_set<platform::Uuid>{});
        return;
    }
    const auto& all = document_.annotations;
    // The index marks how many annotations lie below the target. With no target, or an id that is
    // not in the document, it stays 0 and nothing is burnt in.
    size_t t = 0;
    if (target)
        if (auto it = std::find_if(all.begin(), all.end(), [&](const auto& a) { return a.id == *target; });
            it != all.end())
            t = size_t(it - all.begin());
    // A magnifier shows what lies under it live: nothing is burnt in below one.
    const bool magnifierAbove = std::any_of(all.begin() + std::ptrdiff_t(t), all.end(), [](const auto& a) {
        return a.kind == CaptureAnnotationKind::magnifier;
    });
    std::vector<CaptureAnnotation> baked;
    // With A, B and C in the document and C as the target, A and B go into the background and are
    // suppressed, and the overlay draws only C.
    if (!magnifierAbove) baked.assign(all.begin(), all.begin() + std::ptrdiff_t(t));
    auto [background, suppressed] = overlayBackground(*presented_, baked);
    view->replaceBackground(std::move(background), std::move(suppressed));
}

// ---- rendering and actions -----------------------------------------------------------------

std::expected<Image, LongImageRenderError> LongImageEditorWindowController::renderedImage() {
    if (rendered_) return *rendered_;
    completeRenderRunning_ = true;
    // Called on both sides of the render, as the flag alone changes nothing: here the memory hold
    // is let go, and below it is taken again if the overlay is still up.
    syncFrameMemoryHold();
    auto image = services_.completeRenderer(document_.image, document_.annotations, document_.eraserMasks);
    completeRenderRunning_ = false;
    syncFrameMemoryHold();
    if (image) rendered_ = *image;
    return image;
}

void LongImageEditorWindowController::performAction(const std::function<bool(const Image&)>& callback) {
    // A modal panel keeps handling events, so a second shortcut could arrive while the first
    // action is still waiting in it; it is ignored.
    if (actionInProgress_ || didStop_) return;
    // The callback may run a modal save panel during which the window can be closed.
    auto keepAlive = shared_from_this();
    actionInProgress_ = true;
    commitOverlayEdits();
    auto image = renderedImage();
    if (!image) {
        platform::systemLog("tarnix long image render failed: " +
                            std::string(toString(image.error().stage())));
        // Cleared before the failure is reported, so that the receiver may start another action
        // from within its callback.
        actionInProgress_ = false;
        if (services_.renderFailed) services_.renderFailed(image.error());
        return;
    }
    // A local copy, so the callback keeps its picture even if stop() empties the document and the
    // cache meanwhile.
    const Image complete = *image;
    if (callback) callback(complete);
    actionInProgress_ = false;
}

// Receives the overlay's outcome. No result means it was dismissed without an action; edits made
// until then are still merged by dismissEditingOverlay().
void LongImageEditorWindowController::handleOverlaySelection(std::optional<CaptureSelectionResult> result) {
    if (!result) {
        dismissEditingOverlay();
        return;
    }
    commitOverlayEdits();
    switch (result->action) {
        case CaptureCompletionAction::copy:
            copyImage();
            break;
        case CaptureCompletionAction::save:
            saveImage();
            break;
        case CaptureCompletionAction::pin:
            pinImage();
            break;
        // Finishing produces no output; the merge above and the dismissal below are all it takes.
        case CaptureCompletionAction::finishEditing:
            break;
    }
    // An action that has just rendered the image leaves it cached, so the preview for the window
    // needs no second render.
    dismissEditingOverlay();
}

// Serves both the window and the overlay. It returns true only for keys it has acted on or
// scheduled; others go back to the sender.
bool LongImageEditorWindowController::handleKeyDown(const platform::KeyEvent& event) {
    // A key between the press and the release of Shift: Shift was held for it, not tapped.
    shiftToolbarShortcutCandidate_ = false;
    if (matchesAction(event, "copy")) {
        copyImage();
        return true;
    }
    if (matchesAction(event, "save")) {
        saveImage();
        return true;
    }
    if (pinnedImageWindowCommand(event) == PinnedImageWindowCommand::closeCurrent) {
        // After the key's handling: closing destroys the overlay that may be delivering it.
        std::weak_ptr<LongImageEditorWindowController> weak = weak_from_this();
        platform::MainQueue::async([weak] {
            if (auto self = weak.lock()) self->closeEditor();
        });
        return true;
    }
    return false;
}

void LongImageEditorWindowController::handleFlagsChanged(uint64_t modifierFlags) {
    using namespace platform::modifier_flag;
    // Modifiers outside these four, such as Caps Lock, are masked off and do not spoil a tap of
    // Shift.
    const uint64_t flags = modifierFlags & (shift | control | option | command);
    if (flags != 0) {
        shiftToolbarShortcutCandidate_ = flags == shift;
        return;
    }
    // Reached once all four are up. Shift pressed and released alone toggles the overlay; with a C
    // typed in between, handleKeyDown() has cleared the candidate and nothing happens.
    const bool toggle = shiftToolbarShortcutCandidate_;
    shiftToolbarShortcutCandidate_ = false;
    if (toggle) toggleEditingOverlay();
}

// Built anew for each opening, so the language and the check mark are those of the moment.
std::vector<platform::ContextMenuItem> LongImageEditorWindowController::makeContextMenu() {
    const bool english = language_ == AppLanguage::english;
    std::weak_ptr<LongImageEditorWindowController> weak = weak_from_this();
    // The entries hold the editor weakly, so choosing one after the editor is gone does nothing.
    auto item = [weak](std::string title, void (LongImageEditorWindowController::*action)(),
                       std::optional<platform::MenuKeyEquivalent> key = std::nullopt) {
        platform::ContextMenuItem entry;
        entry.title = std::move(title);
        entry.keyEquivalent = std::move(key);
        entry.action = [weak, action] {
            if (auto self = weak.lock()) ((*self).*action)();
        };
        return entry;
    };
    std::vector<platform::ContextMenuItem> menu;
    auto toggle = item(english ? "Show Toolbar (⇧)" : "显示工具条 (⇧)",
                       &LongImageEditorWindowController::toggleEditingOverlay);
    // The same item shows and hides the toolbar, so the mark tells which of the two it will do.
    toggle.checked = overlay_ != nullptr;
    menu.push_back(std::move(toggle));
    menu.push_back(platform::ContextMenuItem::separator());
    menu.push_back(item(english ? "Pin Image" : "贴图", &LongImageEditorWindowController::pinImage));
    // The keys the editor answers itself (handleKeyDown), shown beside their items.
    using platform::modifier_flag::command;
    menu.push_back(item(english ? "Copy Image" : "复制图片", &LongImageEditorWindowController::copyImage,
                        platform::MenuKeyEquivalent{"c", command}));
    menu.push_back(item(english ? "Save Image" : "保存图片", &LongImageEditorWindowController::saveImage,
                        platform::MenuKeyEquivalent{"s", command}));
    menu.push_back(platform::ContextMenuItem::separator());
    menu.push_back(item(english ? "Close" : "关闭", &LongImageEditorWindowController::closeEditor,
                        platform::MenuKeyEquivalent{"w", command}));
    return menu;
}

}  // namespace tarnix
