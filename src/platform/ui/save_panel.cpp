/*
 * Answers a save request without a dialog when the environment names a folder, and through
 * runSavePanel otherwise; the variable is read on every run, and an empty value counts as unset.
 */
#include "platform/ui/save_panel.h"

#include <cstdlib>

namespace tarnix::platform {

namespace {

class SavePanelQt final : public SavePanel {
  public:
    std::optional<std::filesystem::path> run(const SavePanelOptions& options) override {
        if (const char* folder = std::getenv("TARNIX_SAVE_PANEL_DIRECTORY"); folder && *folder)
            return std::filesystem::path(folder) / options.proposedName;
        return runSavePanel(options);
    }
};

}  // namespace

std::unique_ptr<SavePanel> makeSavePanel() {
    return std::make_unique<SavePanelQt>();
}

}  // namespace tarnix::platform
