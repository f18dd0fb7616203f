#include "settings/capture_png_save.h"

#include "platform/core/dispatch.h"
#include "platform/drawing/png_file_writer.h"

namespace tarnix {

bool saveCapturePNG(const platform::Image& image, const CapturePNGSaving& saving) {
    auto report = [&saving](CapturePNGSaveStep step, const std::string& detail = {}) {
        if (saving.report) saving.report(step, detail);
    };
    auto askAgain = [&saving](const platform::AlertChoiceText& text) {
        return saving.askAgain ? saving.askAgain(text) : platform::runAlertChoice(text);
    };
    while (true) {
        auto destination = saving.savePanel.run(capturePNGSavePanelOptions(saving.filenames));
        if (!destination) {
            report(CapturePNGSaveStep::cancelled);
            return false;
        }
        // A name the file system cannot hold (a long file-name template) would fail the write
        // below like a folder that takes no files.
        if (destination->filename().string().size() > kMaximumFileNameBytes) {
            report(CapturePNGSaveStep::nameTooLong);
            if (!askAgain(captureFileNameTooLongAlert(saving.language))) return false;
            continue;
        }
        // Encoded on other threads while the interface goes on answering.
        auto written = platform::runWhileServingEvents(
            [&image, &destination] { return platform::writePNGFile(image, *destination); });
        if (written) {
            report(CapturePNGSaveStep::written);
            return true;
        }
        report(written.error().error == platform::PNGFileError::writeFailed
                   ? CapturePNGSaveStep::destinationUnavailable
                   : CapturePNGSaveStep::encodeFailed,
               written.error().detail);
        if (!askAgain(captureSaveFailureAlert(saving.language))) return false;
    }
}

}  // namespace tarnix
