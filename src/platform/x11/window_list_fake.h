#pragma once
// A window list with set entries, for tests and where no window server exists.

#include "platform/x11/window_list.h"

namespace tarnix::platform {

class WindowListFake : public WindowList {
  public:
    WindowListFake() = default;
    explicit WindowListFake(std::optional<std::vector<WindowListEntry>> entries)
        : entries_(std::move(entries)) {}
    void setEntries(std::optional<std::vector<WindowListEntry>> entries) { entries_ = std::move(entries); }
    std::optional<std::vector<WindowListEntry>> onScreenWindows() override {
        ++readCount_;
        return entries_;
    }
    int readCount() const { return readCount_; }

  private:
    std::optional<std::vector<WindowListEntry>> entries_;
    int readCount_ = 0;
};

}  // namespace tarnix::platform
