/*
 * Holds pixels in one fixed layout, premultiplied RGBA, next to a separate size in points, and
 * converts them to and from encoded data. Both constructors normalise the format, so the code that
 * reads rows as raw bytes can rely on four bytes per pixel. Creation, raw import and cropping
 * check sizes before allocating and report failures as ImageError values. Decoding and raw import
 * start at one point per pixel; DisplayImage makes a second copy in the format used for painting.
 */
#include "platform/image.h"

#include <QBuffer>
#include <QImageReader>
#include <QImageWriter>
#include <cstring>

#include "platform/checked_math.h"

namespace tarnix::platform {

namespace {

// Bytes lie in memory as R, G, B, A on any endianness; pixel() and fromRGBA() depend on this
// order.
constexpr QImage::Format kFormat = QImage::Format_RGBA8888_Premultiplied;

// Bytes of a tightly packed RGBA bitmap of the given size; nothing when it overflows or
// exceeds the largest image we make.
std::optional<qsizetype> packedByteCount(int width, int height) {
    // 1000 x 500 gives 2,000,000 bytes; the product is checked, so huge dimensions yield nothing
    // instead of wrapping to a small count.
    auto bytes = checkedMul<qsizetype>(width, height, 4);
    if (!bytes || *bytes > Image::kMaximumBytes) return std::nullopt;
    return bytes;
}

QImage toOurFormat(QImage image) {
    if (!image.isNull() && image.format() != kFormat) image.convertTo(kFormat);
    return image;
}

// A null format lets QImageReader detect the type from the content. The caller's data need only
// live for this call.
std::expected<Image, ImageError> decode(std::span<const uint8_t> data, const char* format) {
    if (data.empty()) return std::unexpected(ImageError::decodeFailed);
    auto length = checkedCast<int>(data.size());
    if (!length) return std::unexpected(ImageError::tooLarge);
    // Wraps the caller's bytes without copying; the read below finishes before they can go away.
    QByteArray bytes = QByteArray::fromRawData(reinterpret_cast<const char*>(data.data()), *length);
    QBuffer buffer(&bytes);
    buffer.open(QIODevice::ReadOnly);
    QImageReader reader(&buffer, format);
    // Orientation metadata is not applied, so width and height stay as stored in the data.
    reader.setAutoTransform(false);
    QImage image = reader.read();
    if (image.isNull()) return std::unexpected(ImageError::decodeFailed);
    image.setDevicePixelRatio(1);
    return Image(toOurFormat(std::move(image)));
}

}  // namespace

const char* describe(ImageError error) {
    switch (error) {
        case ImageError::invalidSize:
            return "invalid image size";
        case ImageError::tooLarge:
            return "image too large";
        case ImageError::allocationFailed:
            return "image memory could not be allocated";
        case ImageError::decodeFailed:
            return "image data could not be decoded";
        case ImageError::encodeFailed:
            return "image could not be encoded";
        case ImageError::outOfBounds:
            return "rectangle outside the image";
    }
    return "unknown image error";
}

// pixelSize() reads image_, so image_ must be declared before pointSize_ in the class.
Image::Image(QImage image) : image_(toOurFormat(std::move(image))), pointSize_(pixelSize()) {}

Image::Image(QImage image, Size pointSize) : image_(toOurFormat(std::move(image))), pointSize_(pointSize) {}

std::expected<Image, ImageError> Image::create(int pixelWidth, int pixelHeight) {
    return create(pixelWidth, pixelHeight, Size(pixelWidth, pixelHeight));
}

std::expected<Image, ImageError> Image::create(int pixelWidth, int pixelHeight, Size pointSize) {
    if (pixelWidth <= 0 || pixelHeight <= 0) return std::unexpected(ImageError::invalidSize);
    if (!packedByteCount(pixelWidth, pixelHeight)) return std::unexpected(ImageError::tooLarge);
    QImage image(pixelWidth, pixelHeight, kFormat);
    if (image.isNull()) return std::unexpected(ImageError::allocationFailed);
    // QImage leaves new pixels uninitialised.
    image.fill(Qt::transparent);
    return Image(std::move(image), pointSize);
}

// The bytes must already be premultiplied, as they are copied unconverted. Data beyond the last
// row is ignored.
std::expected<Image, ImageError> Image::fromRGBA(std::span<const uint8_t> bytes, int width, int height,
                                                 int bytesPerRow) {
    if (width <= 0 || height <= 0 || bytesPerRow <= 0) return std::unexpected(ImageError::invalidSize);
    auto rowBytes = checkedMul<qsizetype>(width, 4);
    if (!rowBytes || !packedByteCount(width, height)) return std::unexpected(ImageError::tooLarge);
    if (bytesPerRow < *rowBytes) return std::unexpected(ImageError::invalidSize);
    // The last row need not be padded to bytesPerRow.
    auto leadingRows = checkedMul<qsizetype>(bytesPerRow, height - 1);
    // Width 2, height 3 and 12 bytes per row need 2 * 12 + 8 = 32 bytes, not 36.
    auto needed = leadingRows ? checkedAdd<qsizetype>(*leadingRows, *rowBytes) : std::nullopt;
    if (!needed) return std::unexpected(ImageError::tooLarge);
    if (bytes.size() < size_t(*needed)) return std::unexpected(ImageError::invalidSize);

    auto created = create(width, height);
    if (!created) return created;
    QImage& target = created->image_;
    for (int y = 0; y < height; ++y) {
        // Copied row by row because the source stride may exceed the packed row; the offset is
        // widened first so it cannot overflow int.
        std::memcpy(target.scanLine(y), bytes.data() + qsizetype(y) * bytesPerRow, size_t(*rowBytes));
    }
    return created;
}

// Changes only the pixels-per-point ratio; nothing is resampled.
Image Image::withPointSize(Size pointSize) const {
    Image copy = *this;
    copy.pointSize_ = pointSize;
    return copy;
}

// 200 pixels across 100 points give 2.0. A zero or negative width falls back to 1.0, avoiding a
// division by zero.
double Image::scaleX() const {
    return pointSize_.width > 0 ? pixelWidth() / pointSize_.width : 1.0;
}

double Image::scaleY() const {
    return pointSize_.height > 0 ? pixelHeight() / pointSize_.height : 1.0;
}

RGBA8 Image::pixel(int x, int y) const {
    if (x < 0 || y < 0 || x >= pixelWidth() || y >= pixelHeight()) return {};
    const uint8_t* p = image_.constScanLine(y) + qsizetype(x) * 4;
    return {p[0], p[1], p[2], p[3]};
}

std::expected<Image, ImageError> Image::cropped(PixelRect rect) const {
    if (rect.width <= 0 || rect.height <= 0) return std::unexpected(ImageError::invalidSize);
    // Summed in 64 bits, so an x near the int maximum fails the bounds test instead of wrapping
    // negative.
    auto right = checkedAdd<int64_t>(rect.x, rect.width);
    auto bottom = checkedAdd<int64_t>(rect.y, rect.height);
    // QImage::copy would fill the area outside with transparent pixels, so such rectangles are
    // refused here.
    if (isNull() || rect.x < 0 || rect.y < 0 || *right > pixelWidth() || *bottom > pixelHeight()) {
        return std::unexpected(ImageError::outOfBounds);
    }
    QImage pixels = image_.copy(rect.x, rect.y, rect.width, rect.height);
    if (pixels.isNull()) return std::unexpected(ImageError::allocationFailed);
    // The crop keeps this image's pixels per point.
    Size points(rect.width / scaleX(), rect.height / scaleY());
    // At 2 pixels per point, a crop 100 pixels wide becomes 50 points wide.
    return Image(std::move(pixels), points);
}

// The point size is not written, so an image read back has one point per pixel.
std::expected<std::vector<uint8_t>, ImageError> Image::pngData() const {
    if (isNull()) return std::unexpected(ImageError::encodeFailed);
    QByteArray bytes;
    QBuffer buffer(&bytes);
    buffer.open(QIODevice::WriteOnly);
    QImageWriter writer(&buffer, "png");
    if (!writer.write(image_)) return std::unexpected(ImageError::encodeFailed);
    return std::vector<uint8_t>(bytes.begin(), bytes.end());
}

std::expected<Image, ImageError> Image::fromPngData(std::span<const uint8_t> data) {
    return decode(data, "png");
}

std::expected<Image, ImageError> Image::fromEncodedData(std::span<const uint8_t> data) {
    return decode(data, nullptr);
}

QImage::Format DisplayImage::displayFormat() {
    return QImage::Format_ARGB32_Premultiplied;
}

// A null image keeps its point size but gets no pixels.
DisplayImage::DisplayImage(const Image& image) : pointSize_(image.pointSize()) {
    if (image.isNull()) return;
    image_ = image.qimage().convertToFormat(displayFormat());
}

}  // namespace tarnix::platform
