#pragma once
// WatermarkPanel: the small floating form in which the user edits the watermark of the
// document open in the overlay: the text template, whether it is shown, placement, font,
// colour, size, opacity and tile gap. It edits its own copy of a WatermarkSpec and reports
// every change through `changed`, as a preview (while typing or dragging) or committed; it
// never touches annotations itself. Its texts are fixed Simplified Chinese.
//
// The window floats above the capture overlay and takes the keyboard while it is key; the
// host gives the keyboard back to its own window when the panel goes.
//
// Geometry: present() takes screen-space rectangles (points, y-up). The form is 430 x 360
// points under a title strip; on a screen too small for it the form scrolls.
//
// Main thread only; the callbacks are called synchronously and may destroy the panel only on
// a later turn of the event loop.

#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "annotation/watermark_spec.h"
#include "platform/core/geometry.h"

namespace tarnix {

class WatermarkPanel {
  public:
    static constexpr double kFormWidth = 430;
    static constexpr double kFormHeight = 360;
    static constexpr double kTitleHeight = 28;
    static constexpr size_t kMaximumCharacters = 256;
    static constexpr size_t kMaximumLines = 4;

    // fontFamilies: the families offered after the system font, in order.
    WatermarkPanel(WatermarkSpec spec, bool hasCreatedContent, std::vector<std::string> fontFamilies);
    ~WatermarkPanel();
    WatermarkPanel(const WatermarkPanel&) = delete;
    WatermarkPanel& operator=(const WatermarkPanel&) = delete;

    std::function<void(const WatermarkSpec&, bool committed)> changed;
    std::function<void()> deleted;
    std::function<void()> resetEraser;
    std::function<void(bool cancelled)> dismissed;

    const WatermarkSpec& spec() const;
    bool needsCommit() const;
    bool hasCreatedContent() const;
    std::string warning() const;

    // Sizes and places the panel beside the anchor, inside the area; does not show it.
    void present(const platform::Rect& anchor, const platform::Rect& area);
    platform::Rect frame() const;
    bool showsFormInScrollView() const;
    void makeKeyAndOrderFront();
    void orderOut();
    bool isVisible() const;

    void commitIfNeeded();
    void commitAndOrderOut();
    void updateWarning();
    void restoreColorPanel();

    // The controls' actions, as the form runs them.
    void setEditorText(const std::string& text);  // the template editor's text changed
    std::string editorText() const;
    void changeEnabled(bool enabled);
    void addTime();
    void changePlacement(WatermarkPlacement placement);
    void changeFont(std::optional<std::string> family);
    // tag 0 size, 1 opacity, 2 gap; released: the mouse button came up (a commit).
    void changeSlider(int tag, double value, bool released);
    void applyValueField(int tag, const std::string& text);
    void applyColor(double red, double green, double blue);
    void showColorPanel();
    void deleteWatermark();
    void resetMasks();
    // "完成": false (the alert sound) when the text is over the limits.
    bool done();
    void cancelInput();

    // Where a panel of a size goes beside an anchor inside an area (the first of above,
    // below, right and left that holds it whole, else the roomiest), cut to that region.
    static platform::Rect placementFrame(platform::Size panel, const platform::Rect& anchor,
                                         const platform::Rect& area, double margin = 8);
    // More than 256 user-perceived characters or more than 4 lines.
    static bool exceedsLimits(const std::string& text);

  private:
    struct Impl;
    std::unique_ptr<Impl> impl_;
    void report(bool committed);
};

}  // namespace tarnix
