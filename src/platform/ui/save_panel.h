#pragma once
// The save panel as a replaceable service: the capture code asks it for a destination.

#include <filesystem>
#include <memory>
#include <optional>

#include "platform/ui/alert.h"

namespace tarnix::platform {

class SavePanel {
  public:
    virtual ~SavePanel() = default;
    // Runs modally; the chosen file, or nothing when the user cancels.
    virtual std::optional<std::filesystem::path> run(const SavePanelOptions& options) = 0;
};

// The toolkit's file dialog. When TARNIX_SAVE_PANEL_DIRECTORY names a folder, the dialog is
// not shown and the proposed name in that folder is chosen: the seam through which automated
// desktop tests save, since they cannot drive the dialog reliably.
std::unique_ptr<SavePanel> makeSavePanel();

}  // namespace tarnix::platform
