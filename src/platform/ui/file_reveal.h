#pragma once
// Showing a file the application wrote in the user's file manager.

#include <filesystem>
#include <memory>

namespace tarnix::platform {

class FileRevealing {
  public:
    virtual ~FileRevealing() = default;
    // Shows the file selected in the file manager, without waiting for it. A failure is
    // logged, never reported to the user: the file was written all the same.
    virtual void reveal(const std::filesystem::path& file) = 0;
};

// The desktop's file manager: asked over the session bus to show the file selected
// (org.freedesktop.FileManager1 ShowItems); when no file manager answers that, the file's
// folder is opened with the desktop's handler for folders.
std::unique_ptr<FileRevealing> makeFileRevealer();

}  // namespace tarnix::platform
