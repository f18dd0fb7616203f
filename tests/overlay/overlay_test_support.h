#pragma once
// Builds an overlay window and view over a known frame for tests on Qt's offscreen platform,
// with fixed screens and window list, and makes the view's input records.

#include <gtest/gtest.h>

#include <memory>
#include <optional>
#include <vector>

#include "overlay/selection/selection_overlay_view.h"
#include "overlay/selection/selection_overlay_window.h"
#include "overlay/tools/color_sampler_tool.h"
#include "overlay/tools/eraser_tool.h"
#include "overlay/tools/number_mark_tool.h"
#include "support/event_loop.h"
#include "support/null_tool_preferences_store.h"
#include "support/widget_test_support.h"

namespace tarnix::testing {

// One overlay: a window over `frame` (screen space) holding its view, with the results the
// selection handler received.
struct OverlayFixture {
    explicit OverlayFixture(
        SelectionOverlayConfiguration configuration = SelectionOverlayConfiguration::standard(),
        platform::Rect frame = platform::Rect(0, 0, 1000, 800), std::vector<ScreenFrames> screens = {},
        std::vector<platform::WindowListEntry> windows = {}) {
        if (!configuration.windowFrame) configuration.windowFrame = frame;
        if (screens.empty()) screens = {{frame, frame}};
        window = std::make_unique<SelectionOverlayWindow>(configuration,
                                                          [this](std::optional<CaptureSelectionResult> r) {
                                                              ++deliveries;
                                                              result = std::move(r);
                                                          });
        auto owned = std::make_unique<SelectionOverlayView>(
            std::nullopt, std::nullopt, AppSettings{}, configuration,
            platform::Rect(0, 0, frame.width(), frame.height()), store, nullptr);
        view = owned.get();
        view->selection().setScreensProvider([screens] { return screens; });
        view->selection().setWindowListProvider([windows] { return std::optional(windows); });
        view->selection().setProcessIdentifier(4242);
        window->setContentView(std::move(owned));
    }

    // Runs queued main-queue work (the window delivers most results on a later turn).
    void settle() {
        runUntil([] { return false; }, std::chrono::milliseconds(30));
    }

    NullToolPreferencesStore store;
    std::unique_ptr<SelectionOverlayWindow> window;
    SelectionOverlayView* view = nullptr;
    int deliveries = 0;
    std::optional<CaptureSelectionResult> result;
};

inline platform::MouseEvent mouseAt(double x, double y, int clicks = 1, uint64_t flags = 0) {
    platform::MouseEvent e;
    e.locationInWindow = {x, y};
    e.clickCount = clicks;
    e.modifierFlags = flags;
    return e;
}

inline void drag(SelectionOverlayView& view, platform::Point from, platform::Point to) {
    view.mouseDown(mouseAt(from.x, from.y));
    view.mouseDragged(mouseAt((from.x + to.x) / 2, (from.y + to.y) / 2));
    view.mouseDragged(mouseAt(to.x, to.y));
    view.mouseUp(mouseAt(to.x, to.y));
}

inline platform::KeyEvent key(uint16_t code, std::string characters, uint64_t flags = 0) {
    platform::KeyEvent e;
    e.keyCode = code;
    e.characters = characters;
    e.charactersIgnoringModifiers = characters;
    e.modifierFlags = flags;
    return e;
}

// The active tool's object when it is a `Tool`; null with another tool or none on.
template <typename Tool>
Tool* activeToolAs(const SelectionOverlayView& view) {
    return dynamic_cast<Tool*>(view.activeOverlayTool());
}
inline ColorSamplerTool* colorSamplerTool(const SelectionOverlayView& view) {
    return activeToolAs<ColorSamplerTool>(view);
}
inline EraserTool* eraserTool(const SelectionOverlayView& view) {
    return activeToolAs<EraserTool>(view);
}
inline NumberMarkTool* numberTool(const SelectionOverlayView& view) {
    return activeToolAs<NumberMarkTool>(view);
}

// The eyedropper's measuring line, its label and whether it is being drawn: none while the
// colour sampler tool is off (its line goes with it).
inline std::optional<ColorSamplerTool::MeasurementSegment> measuringLine(const SelectionOverlayView& view) {
    const ColorSamplerTool* tool = colorSamplerTool(view);
    return tool ? tool->eyedropperMeasurementSegment() : std::nullopt;
}
inline std::optional<std::string> measuringLabel(const SelectionOverlayView& view) {
    const ColorSamplerTool* tool = colorSamplerTool(view);
    return tool ? tool->eyedropperMeasurementLabel() : std::nullopt;
}
inline bool isMeasuring(const SelectionOverlayView& view) {
    const ColorSamplerTool* tool = colorSamplerTool(view);
    return tool && tool->isEyedropperMeasurementInProgress();
}

// A window of the window list (another application's), for the overlay's window snapping.
inline platform::WindowListEntry windowEntry(platform::Rect bounds) {
    platform::WindowListEntry e;
    e.number = 11;
    e.ownerPID = 77;
    e.bounds = bounds;
    e.name = "Terminal";
    return e;
}

}  // namespace tarnix::testing
