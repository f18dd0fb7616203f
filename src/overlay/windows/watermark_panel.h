#pragma once
// WatermarkPanel: the small floating form in which the user edits the watermark of the
// document open in the overlay: the text template, whether it is shown, placement, font,
// colour, size, opacity and tile gap. It edits its own copy of a WatermarkSpec and reports
// every change through `changed`, as a preview (while typing or dragging) or committed; it
// never touches annotations itself. Its texts are in the interface language it is made with.
//
// The window floats above the capture overlay and takes the keyboard while it is key; the
// host gives the keyboard back to its own window when the panel goes.
//
// Geometry: present() takes screen-space rectangles (points, y-up). The form is 430 x 360
// points under a title strip; the panel opens whole at that size wherever a screen can hold
// it, and only on a screen too small for it does the form scroll.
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
#include "settings/app_language.h"

namespace tarnix {

// Where the panel goes, in screen coordinates: the selection (or the edited document) it
// opens beside, the toolbars it must leave uncovered, and the areas it may take, tried in
// order (the last is the screen's visible frame).
struct WatermarkPanelPlacement {
    platform::Rect selection;
    std::vector<platform::Rect> toolbars;
    std::vector<platform::Rect> areas;
};

class WatermarkPanel {
  public:
    static constexpr double kFormWidth = 430;
    static constexpr double kFormHeight = 360;
    static constexpr double kTitleHeight = 28;
    static constexpr size_t kMaximumCharacters = 256;
    static constexpr size_t kMaximumLines = 4;

    // fontFamilies: the families offered after the system font, in order. The texts are in
    // the interface language.
    WatermarkPanel(WatermarkSpec spec, bool hasCreatedContent, std::vector<std::string> fontFamilies,
                   AppLanguage language = AppLanguage::zhHans);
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

    // Sizes and places the panel (placementFrame below); does not show it.
    void present(const WatermarkPanelPlacement& placement);
    // The same beside an anchor inside one area, with no toolbars to keep clear of.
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

    // Where the panel goes, at its natural size wherever an area can hold it:
    //  1. beside the selection and the toolbars together (above, below, right, left: the
    //     first region of an area that holds the panel whole), covering none of them;
    //  2. else the first place of an area, beside the selection or in its corners or the
    //     area's own, that covers no toolbar, preferring one that leaves the selection clear
    //     too: over a selection that fills its screen it stands inside the selection;
    //  3. else, on the last area that can hold it, the place covering the least of the
    //     toolbars.
    // Only when no area can hold the panel whole is it cut to the roomiest region beside the
    // selection in the last area (the form then scrolls).
    static platform::Rect placementFrame(platform::Size panel, const WatermarkPanelPlacement& placement,
                                         double margin = 8);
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
