/*
 * Encodes an image as PNG in memory with libpng and stores the bytes in a file. Encoding first
 * scans the alpha channel to choose between RGB and RGBA, then converts the premultiplied rows one
 * by one to the layout libpng expects. Saving starts only with the complete bytes in hand, so an
 * image that cannot be encoded leaves the destination folder untouched.
 */
#include "platform/png_file_writer.h"

#include <png.h>

#include <csetjmp>
#include <vector>

#include "platform/paths.h"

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
    // Reached only by a value outside the enumerators. The switch has no default, so compilers can
    // warn when a new enumerator lacks a text.
    return "PNG writing failed.";
}

namespace {

// Level 2 with the Sub filter: several times faster than the default level and adaptive
// filtering, at a size close to theirs on screen content.
constexpr int kCompressionLevel = 2;

constexpr std::chrono::seconds kStaleTemporaryAge{3600};

// Stops at the first pixel whose alpha byte is not 255, so only fully opaque images cost a whole
// scan. The answer fixes the colour type, the row size and the packing, which must all agree.
bool isOpaque(const Image& image) {
    for (int y = 0; y < image.pixelHeight(); ++y) {
        const uint8_t* row = image.constRow(y);
        for (int x = 0; x < image.pixelWidth(); ++x)
            if (row[4 * x + 3] != 255) return false;
    }
    return true;
}

// Converts one row of four-byte pixels: three bytes each when opaque, otherwise four with the
// colours divided by alpha, since PNG stores them unmultiplied. `out` must hold width * 3 or width
// * 4 bytes accordingly.
void packRow(const uint8_t* source, int width, bool opaque, uint8_t* out) {
    if (opaque) {
        for (int x = 0; x < width; ++x) {
            out[3 * x] = source[4 * x];
            out[3 * x + 1] = source[4 * x + 1];
            out[3 * x + 2] = source[4 * x + 2];
        }
        return;
    }
    // Half of alpha is added to round to nearest: a channel of 64 at alpha 128 gives (64 * 255 +
    // 64) / 128 = 128. Alpha 0 would divide by zero and is written as black, and the cap at 255
    // catches a channel larger than its alpha.
    for (int x = 0; x < width; ++x) {
        const uint8_t a = source[4 * x + 3];
        for (int c = 0; c < 3; ++c)
            out[4 * x + c] = a == 0 ? 0 : uint8_t(std::min(255, (source[4 * x + c] * 255 + a / 2) / a));
        out[4 * x + 3] = a;
    }
}

// The write callback of libpng; its io pointer is the output string that encodePNG() registers.
void appendToString(png_structp png, png_bytep data, png_size_t length) {
    static_cast<std::string*>(png_get_io_ptr(png))->append(reinterpret_cast<const char*>(data), length);
}

}  // namespace

std::expected<std::string, PNGFileError> encodePNG(const Image& image) {
    // Checked before the sizes are cast to unsigned types below, where a negative one would turn
    // into a huge number.
    if (image.isNull() || image.pixelWidth() <= 0 || image.pixelHeight() <= 0)
        return std::unexpected(PNGFileError::emptyImage);
    png_structp png = png_create_write_struct(PNG_LIBPNG_VER_STRING, nullptr, nullptr, nullptr);
    if (!png) return std::unexpected(PNGFileError::encodeFailed);
    png_infop info = png_create_info_struct(png);
    std::string out;
    // In memory, not a register, across the setjmp below (GCC warns it may be clobbered).
    const volatile bool opaque = isOpaque(image);
    // Created before setjmp, like `out`: an error jumps back to that point, and a jump must not
    // skip the destructor of an object made after it.
    std::vector<uint8_t> row(size_t(image.pixelWidth()) * (opaque ? 3 : 4));
    // setjmp returns 0 when first called; a later libpng error lands here again with a nonzero
    // value, and this branch frees the structs. With a null `info` the test ends before setjmp,
    // and only `png` is destroyed.
    if (!info || setjmp(png_jmpbuf(png))) {
        png_destroy_write_struct(&png, info ? &info : nullptr);
        return std::unexpected(PNGFileError::encodeFailed);
    }
    png_set_write_fn(png, &out, appendToString, nullptr);
    png_set_IHDR(png, info, png_uint_32(image.pixelWidth()), png_uint_32(image.pixelHeight()), 8,
                 opaque ? PNG_COLOR_TYPE_RGB : PNG_COLOR_TYPE_RGB_ALPHA, PNG_INTERLACE_NONE,
                 PNG_COMPRESSION_TYPE_DEFAULT, PNG_FILTER_TYPE_DEFAULT);
    png_set_compression_level(png, kCompressionLevel);
    png_set_filter(png, PNG_FILTER_TYPE_BASE, PNG_FILTER_SUB);
    png_write_info(png, info);
    // One row buffer serves the whole image, as libpng is finished with it when png_write_row()
    // returns.
    for (int y = 0; y < image.pixelHeight(); ++y) {
        packRow(image.constRow(y), image.pixelWidth(), opaque, row.data());
        png_write_row(png, row.data());
    }
    png_write_end(png, info);
    png_destroy_write_struct(&png, &info);
    return out;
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
    // The failure carries the writer's own text, which says more than describe() could.
    if (auto written = writeFileAtomically(destination, *data); !written)
        return std::unexpected(PNGFileFailure{PNGFileError::writeFailed, written.error()});
    return {};
}

}  // namespace tarnix::platform
