#pragma once
// The help window as the shell sees it. The help subsystem implements it.

namespace tarnix {

class HelpWindowControlling {
  public:
    virtual ~HelpWindowControlling() = default;
    // Builds the window on first use, loads the help in the current language, brings it front.
    virtual void show() = 0;
};

}  // namespace tarnix
