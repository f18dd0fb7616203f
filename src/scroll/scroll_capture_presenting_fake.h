/*
 * Stands in for the panels by appending each call's name to one ordered list and, for calls with
 * arguments, the arguments to a list of their own. The name list gives the order across methods
 * and the other lists give the values, matched by position: the second "show" among the names
 * belongs to the second entry of shownFrames. Nothing is refused or reset, so calls made after
 * stop are recorded like earlier ones.
 */
#pragma once
// A ScrollCapturePresenting that records every call, for the tests of code that drives the
// panels. It shows nothing.

#include <string>
#include <vector>

#include "scroll/scroll_capture_presenting.h"

namespace tarnix {

class ScrollCapturePresentingFake final : public ScrollCapturePresenting {
  public:
    // Holds the image's pixel size in place of the image, so a test can check dimensions but not
    // pixels.
    struct Preview {
        platform::Size imagePixelSize;
        ScrollCapturePreviewEdge edge = ScrollCapturePreviewEdge::bottom;
        ScrollCapturePreviewViewport viewport;
    };

    void applyLanguage(AppLanguage language) override {
        record("applyLanguage");
        languages.push_back(language);
    }
    void show(const platform::Rect& selectionFrame, const platform::Rect& visibleFrame) override {
        record("show");
        shownFrames.push_back({selectionFrame, visibleFrame});
    }
    void applyPreview(const platform::Image& image, ScrollCapturePreviewEdge edge,
                      const ScrollCapturePreviewViewport& viewport) override {
        record("applyPreview");
        previews.push_back({image.pixelSize(), edge, viewport});
    }
    void applyViewportScroll(const ScrollCaptureScrollActivity& activity) override {
        record("applyViewportScroll");
        scrolls.push_back(activity);
    }
    void showWarning(const std::string& message) override {
        record("showWarning");
        warnings.push_back(message);
    }
    void clearWarning() override { record("clearWarning"); }
    void hidePanelsForSaving() override { record("hidePanelsForSaving"); }
    void restorePanelsAfterSaving() override { record("restorePanelsAfterSaving"); }
    void rearmTerminalAction() override { record("rearmTerminalAction"); }
    void stop() override {
        record("stop");
        ++stopCount;
    }

    // Every call by name, in order.
    std::vector<std::string> calls;
    std::vector<AppLanguage> languages;
    // Selection frame first, visible frame second, as in show's parameters; both have the same
    // type, so a swap would still compile.
    std::vector<std::pair<platform::Rect, platform::Rect>> shownFrames;
    std::vector<Preview> previews;
    std::vector<ScrollCaptureScrollActivity> scrolls;
    std::vector<std::string> warnings;
    // Counts repeated calls too: stopping twice gives 2.
    int stopCount = 0;

  private:
    void record(const char* name) { calls.emplace_back(name); }
};

}  // namespace tarnix
