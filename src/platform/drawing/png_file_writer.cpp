#include "platform/drawing/png_file_writer.h"

#include "platform/core/paths.h"
#include "png/png_encoder.h"

namespace tarnix::platform {

const char* describe(PNGFileError error) {
    switch (error) {
        case PNGFileError::emptyImage:
            return "The image has no pixels.";
        case PNGFileError::encodeFailed:
            return "The image could not be encoded as PNG.";
        case PNGFileError::writeFailed:
            return "The PNG file could not be written.";
    }
    return "PNG writing failed.";
}

namespace {

// zlib's level for captures, with the filter chosen row by row.
constexpr int kCompressionLevel = 2;

constexpr std::chrono::seconds kStaleTemporaryAge{3600};

bool isOpaque(const Image& image) {
    const int width = image.pixelWidth(), height = image.pixelHeight();
    for (int y = 0; y < height; ++y) {
        const uint8_t* row = image.constRow(y);
        unsigned all = 255;  // a whole row at a time, which the compiler vectorises
        for (int x = 0; x < width; ++x) all &= row[4 * x + 3];
        if (all != 255) return false;
    }
    return true;
}

}  // namespace

std::expected<std::string, PNGFileError> encodePNG(const Image& image) {
    if (image.isNull() || image.pixelWidth() <= 0 || image.pixelHeight() <= 0)
        return std::unexpected(PNGFileError::emptyImage);
    png::PNGPicture picture;
    picture.pixels = image.constRow(0);
    picture.width = image.pixelWidth();
    picture.height = image.pixelHeight();
    picture.rowBytes = size_t(image.bytesPerRow());
    picture.order = png::PixelOrder::rgba;
    picture.opaque = isOpaque(image);
    picture.level = kCompressionLevel;
    auto data = png::encodePNGInMemory(picture);
    if (!data) return std::unexpected(PNGFileError::encodeFailed);
    return std::move(*data);
}

std::expected<void, PNGFileFailure> writePNGFile(const Image& image,
                                                 const std::filesystem::path& destination) {
    auto data = encodePNG(image);
    if (!data) return std::unexpected(PNGFileFailure{data.error(), describe(data.error())});
    // A save killed midway leaves its hidden temporary (megabytes) in the user's folder: the
    // next save there removes such leftovers, once nothing can be writing them any more.
    const auto folder =
        destination.has_parent_path() ? destination.parent_path() : std::filesystem::path(".");
    removeStaleTemporaries(folder, ".png", kStaleTemporaryAge);
    if (auto written = writeFileAtomically(destination, *data); !written)
        return std::unexpected(PNGFileFailure{PNGFileError::writeFailed, written.error()});
    return {};
}

}  // namespace tarnix::platform
