#pragma once
// Modal alerts and the save panel, run on the main thread until the user answers.

#include <filesystem>
#include <optional>
#include <string>

namespace tarnix::platform {

// The window title of a dialog that names none of its own: the product's name as the interface
// spells it (the toolkit would show the program's file name, "tarnix").
inline constexpr const char* kDialogTitle = "Tarnix";

// An alert with a message, an informative text and the single default confirming button.
void runAlert(const std::string& message, const std::string& informativeText);

struct SavePanelOptions {
    std::string title;             // none: kDialogTitle
    std::string proposedName;      // preset in the name field
    std::string allowedExtension;  // "zip": only files of that type are offered and kept
    std::string fileTypeName;      // "Zip archive"
    bool canCreateDirectories = true;
};

// The chosen file, with the allowed extension added when the name lacks it; nothing when the
// user cancels.
std::optional<std::filesystem::path> runSavePanel(const SavePanelOptions& options);

}  // namespace tarnix::platform
