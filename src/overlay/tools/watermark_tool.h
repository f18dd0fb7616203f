#pragma once
// The watermark tool: while it is on, its panel (src/overlay/windows/watermark_panel.h) edits
// the document's one watermark annotation. Every spec the panel reports becomes that
// annotation at once; everything changed while the panel is open is one history step, a cancel
// restores the document as it was, every other way of closing keeps what changed. The settings
// are remembered per editing context. Presses on the canvas do nothing while the tool is on;
// Delete and Forward Delete remove the watermark (the view routes them here).

#include <chrono>
#include <memory>
#include <optional>
#include <string>
#include <unordered_set>
#include <vector>

#include "annotation/watermark_spec.h"
#include "overlay/tools/overlay_tool.h"
#include "platform/core/date.h"
#include "platform/core/user_defaults.h"

namespace tarnix {

class WatermarkPanel;

// What the watermark tool keeps across its switches, held by the view for the whole overlay:
// the time the overlay opened (a watermark's time variables show it when the edited document
// has no date of its own), the canvas an embedding editor sets for new watermarks, the store
// of the remembered settings (the standard user defaults unless set) and the last closed
// panel, kept until a later turn of the main loop (it may have closed inside one of its own
// callbacks).
struct WatermarkToolMemory {
    WatermarkToolMemory() = default;
    WatermarkToolMemory(const WatermarkToolMemory&) = delete;
    WatermarkToolMemory& operator=(const WatermarkToolMemory&) = delete;

    platform::Date openedAt = std::chrono::system_clock::now();
    std::optional<SelectionOverlaying::WatermarkCanvas> canvasOverride;
    platform::UserDefaults* userDefaults = nullptr;
    std::shared_ptr<WatermarkPanel> retiredPanel;
    // Weak handle for the posted release of the retired panel: expired once the memory goes.
    std::shared_ptr<WatermarkToolMemory*> lifetime = std::make_shared<WatermarkToolMemory*>(this);

    platform::UserDefaults& defaults() const {
        return userDefaults ? *userDefaults : platform::UserDefaults::standard();
    }
};

class WatermarkTool final : public OverlayTool {
  public:
    WatermarkTool(OverlayToolHost& host, WatermarkToolMemory& memory) : host_(host), memory_(memory) {}
    ~WatermarkTool() override;
    WatermarkTool(const WatermarkTool&) = delete;
    WatermarkTool& operator=(const WatermarkTool&) = delete;

    OverlayToolFamily family() const override { return OverlayToolFamily::watermark; }
    // Delete and Forward Delete remove the watermark before any other key handling.
    bool interceptKeyDown(const platform::KeyEvent& event) override;
    // The tool's panel (closing it ends the tool).
    bool showPanel() override { return showWatermarkPanel(); }
    bool hasOpenPanel() const override { return watermarkPanel() != nullptr; }
    void closePanel() override { closeWatermarkPanel(); }
    // The panel's pending change and the open transaction go into the document.
    void documentWillBeTaken() override;

    // Brings the panel to the front, opening it first over the selection when it is not open;
    // answers whether it was opened now.
    bool showWatermarkPanel();
    // The toolbar's close (and the overlay finishing): the panel reports its pending change,
    // which is kept as one step, and the tool goes off. Nothing of this object may be touched
    // after it returns.
    void closeWatermarkPanel();
    // The panel's reports: a spec (a preview, or committed), the removal, the reset of the
    // eraser, and its closing (cancelled or not; the tool goes off).
    void applyWatermarkSpec(const WatermarkSpec& spec, bool commit);
    void removeWatermark();
    void resetWatermarkEraser();
    void watermarkPanelCloseHandler(bool cancelled);
    // Keeps what changed since the panel opened as one history step (none when nothing did).
    void commitWatermarkTransaction();
    void removeWatermarkAnnotations();
    bool hasOpenWatermarkTransaction() const { return watermarkTransaction_.has_value(); }
    WatermarkPanel* watermarkPanel() const { return watermarkPanel_.get(); }

  private:
    // The document as it was when the panel's first change arrived.
    struct WatermarkTransaction {
        std::vector<CaptureAnnotation> annotations;
        std::vector<EraserMask> masks;
    };
    void openWatermarkTransaction();
    void removeWatermarkIDsFromEraserMasks(const std::unordered_set<platform::Uuid>& ids);
    // The panel goes (released on a later turn) and the tool goes off; the last thing the
    // object does.
    void endWatermarkTool();
    // Keeps a closed panel until a later turn of the main loop.
    void retireWatermarkPanel(std::shared_ptr<WatermarkPanel> panel);
    void installWatermarkPanelCallbacks(WatermarkPanel& panel);
    WatermarkSpec initialWatermarkSpec() const;
    void recordWatermarkHistoryEntry(std::vector<CaptureAnnotation> before,
                                     std::vector<EraserMask> beforeMasks);

    OverlayToolHost& host_;
    WatermarkToolMemory& memory_;
    std::shared_ptr<WatermarkPanel> watermarkPanel_;
    std::optional<WatermarkTransaction> watermarkTransaction_;
    // Weak handle for the panel's callbacks: expired once the tool goes.
    std::shared_ptr<WatermarkTool*> lifetime_ = std::make_shared<WatermarkTool*>(this);
};

}  // namespace tarnix
