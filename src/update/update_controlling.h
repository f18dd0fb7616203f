#pragma once
// What the shell drives of the update controller: its start and stop, its state and a
// callback for each change. The controller itself lives in the module tarnix-update
// (update_controller_module.h), so that the shell holds it through this interface.

#include <functional>

#include "settings/neighbours/update_checking.h"

namespace tarnix {

class UpdateControlling : public UpdateChecking {
  public:
    virtual void start(bool checksAtLaunch, int intervalHours) = 0;
    virtual void stop() = 0;
    virtual const UpdateCheckResult& state() const = 0;
    // Called on the main thread whenever the state changes.
    std::function<void()> onStateChange;
};

}  // namespace tarnix
