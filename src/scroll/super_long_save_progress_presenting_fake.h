#pragma once
// A SuperLongSaveProgressPresenting that records its calls, for the tests of the coordinator.

#include <vector>

#include "scroll/super_long_save_progress_presenting.h"

namespace tarnix {

class SuperLongSaveProgressPresentingFake final : public SuperLongSaveProgressPresenting {
  public:
    explicit SuperLongSaveProgressPresentingFake(SuperLongSaveProgressContext givenContext)
        : context(std::move(givenContext)) {}
    void present() override { ++presentCount; }
    void updateProgress(double fraction) override { progress.push_back(fraction); }
    void close() override { ++closeCount; }
    // What the Cancel button does.
    void pressCancel() {
        if (context.onCancel) context.onCancel();
    }

    SuperLongSaveProgressContext context;
    int presentCount = 0;
    int closeCount = 0;
    std::vector<double> progress;
};

}  // namespace tarnix
