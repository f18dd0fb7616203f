#pragma once
// PNG encoding for captures: bands of rows filtered and deflated on every processor at once
// (png/png_encoder.h) at a low zlib level, opaque images as 8-bit RGB, others as 8-bit RGBA
// with the alpha un-premultiplied.
// Files are written beside their destination and renamed into place, so a failed save never
// leaves a partial file or damages the file that was there.

#include <expected>
#include <filesystem>
#include <string>

#include "platform/drawing/image.h"

namespace tarnix::platform {

enum class PNGFileError { emptyImage, encodeFailed, writeFailed };
const char* describe(PNGFileError error);

std::expected<std::string, PNGFileError> encodePNG(const Image& image);

struct PNGFileFailure {
    PNGFileError error;
    std::string detail;  // what the file system said, for the log
};
std::expected<void, PNGFileFailure> writePNGFile(const Image& image,
                                                 const std::filesystem::path& destination);

}  // namespace tarnix::platform
