#pragma once
// A save panel that answers a set destination (or cancels), for tests.

#include <string>
#include <vector>

#include "platform/ui/save_panel.h"

namespace tarnix::platform {

class SavePanelFake : public SavePanel {
  public:
    std::optional<std::filesystem::path> answer;
    std::vector<std::string> proposedNames;
    std::optional<std::filesystem::path> run(const SavePanelOptions& options) override {
        proposedNames.push_back(options.proposedName);
        return answer;
    }
};

}  // namespace tarnix::platform
