/*
 * Builds the overlay view from the images, settings and configuration, makes it the window's
 * content and returns it as the SelectionOverlaying interface, so that callers need not know the
 * view's class. Ownership passes to the window; the caller gets a plain reference that must not be
 * used after the window lets the view go.
 */
#include "overlay/core/selection_overlay.h"

#include "overlay/selection/selection_overlay_view.h"
#include "overlay/selection/selection_overlay_window.h"

namespace tarnix {

SelectionOverlaying& installSelectionOverlay(SelectionOverlayWindow& window,
                                             std::optional<platform::Image> backgroundImage,
                                             std::optional<platform::Image> samplingImage,
                                             AppSettings settings,
                                             SelectionOverlayConfiguration configuration,
                                             const platform::Rect& frame,
                                             AnnotationToolPreferencesStoring& toolPreferencesStore,
                                             SelectionOverlaying::RefreshHandler refreshHandler) {
    auto view = std::make_unique<SelectionOverlayView>(std::move(backgroundImage), std::move(samplingImage),
                                                       std::move(settings), std::move(configuration), frame,
                                                       toolPreferencesStore, std::move(refreshHandler));
    // Taken before the move, which leaves the pointer null. The view itself stays at its address,
    // so the reference remains good.
    SelectionOverlayView& installed = *view;
    window.setContentView(std::move(view));
    return installed;
}

}  // namespace tarnix
