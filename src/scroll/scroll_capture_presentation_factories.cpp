/*
 * The two factories build the fake presenters and return them as owning interface pointers, so
 * callers need not name the concrete type.
 */
#include "scroll/scroll_capture_presenting.h"
#include "scroll/scroll_capture_presenting_fake.h"
#include "scroll/super_long_save_progress_presenting.h"
#include "scroll/super_long_save_progress_presenting_fake.h"

namespace tarnix {

// The context stays unnamed because this fake is built without it.
std::unique_ptr<ScrollCapturePresenting> makeScrollCapturePresentationController(
    const ScrollCapturePresentationContext&) {
    return std::make_unique<ScrollCapturePresentingFake>();
}

std::unique_ptr<SuperLongSaveProgressPresenting> makeSuperLongCaptureSaveProgressWindowController(
    const SuperLongSaveProgressContext& context) {
    return std::make_unique<SuperLongSaveProgressPresentingFake>(context);
}

}  // namespace tarnix
