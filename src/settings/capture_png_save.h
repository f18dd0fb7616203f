#pragma once
// Saving a captured picture as PNG where the user chooses: the save panel, then the write; a name
// too long for the file system or a file that cannot be written is told to the user, who may
// choose another place or give up. Used by every window that saves a capture.

#include <functional>
#include <string>

#include "platform/drawing/image.h"
#include "platform/ui/alert_choice.h"
#include "platform/ui/save_panel.h"
#include "settings/app_language.h"
#include "settings/capture_filename_provider.h"

namespace tarnix {

enum class CapturePNGSaveStep { cancelled, nameTooLong, written, destinationUnavailable, encodeFailed };

struct CapturePNGSaving {
    platform::SavePanel& savePanel;
    CaptureFilenameProviding& filenames;
    AppLanguage language = AppLanguage::zhHans;
    // Asks after a failure whether to choose another place (true) or give up.
    std::function<bool(const platform::AlertChoiceText&)> askAgain;
    // Told of each step, with what the file system said for a failed write.
    std::function<void(CapturePNGSaveStep, const std::string& detail)> report;
};

// True when the picture was written. The file is written beside its destination and renamed into
// place, so a failed write leaves whatever was there untouched.
bool saveCapturePNG(const platform::Image& image, const CapturePNGSaving& saving);

}  // namespace tarnix
