/*
 * Makes, decodes, crops and encodes bitmaps held as premultiplied RGBA, and turns them into
 * display copies in the format windows are painted from. Requested sizes go through overflow-aware
 * arithmetic before memory is asked for, and failures come back as ImageError values. The display
 * conversion from RGBA runs in row bands into buffers that newLargeImage hands out uninitialised.
 * A display copy holds either its pixels or a future for them; qimage() waits for that future once
 * and keeps the result, so code that reads image_ of a copy that may still be pending has to call
 * it first.
 */
#include "platform/drawing/image.h"

#include <QBuffer>
#include <QImageReader>
#include <QImageWriter>
#include <algorithm>
#include <cmath>
#include <cstring>
#include <optional>
#include <system_error>
#include <vector>

#include "platform/core/checked_math.h"
#include "platform/drawing/large_mapping.h"
#include "platform/drawing/parallel_rows.h"
#include "platform/drawing/pixel_rows.h"

namespace tarnix::platform {

namespace {

// pixel() and fromRGBA() rely on this layout: four bytes per pixel, in memory order R, G, B, A.
constexpr QImage::Format kFormat = QImage::Format_RGBA8888_Premultiplied;

// Bytes of a tightly packed RGBA bitmap of the given size; nothing when it overflows or
// exceeds the largest image we make.
std::optional<qsizetype> packedByteCount(int width, int height) {
    // The limit itself is allowed: 32768 x 32768 x 4 is exactly 4 GiB and passes, one more column
    // does not.
    auto bytes = checkedMul<qsizetype>(width, height, 4);
    if (!bytes || *bytes > Image::kMaximumBytes) return std::nullopt;
    return bytes;
}

// A null image passes through unchanged, so callers can still test the result for null.
QImage toOurFormat(QImage image) {
    if (!image.isNull() && image.format() != kFormat) image.convertTo(kFormat);
    return image;
}

// The encoded bytes are wrapped, not copied, so data has to stay valid until read() returns; the
// decoded picture owns its own pixels. The length must fit an int, and longer input is refused as
// tooLarge.
std::expected<Image, ImageError> decode(std::span<const uint8_t> data, const char* format) {
    if (data.empty()) return std::unexpected(ImageError::decodeFailed);
    auto length = checkedCast<int>(data.size());
    if (!length) return std::unexpected(ImageError::tooLarge);
    QByteArray bytes = QByteArray::fromRawData(reinterpret_cast<const char*>(data.data()), *length);
    QBuffer buffer(&bytes);
    buffer.open(QIODevice::ReadOnly);
    QImageReader reader(&buffer, format);
    // Pixels stay in stored order: an orientation recorded in the file's metadata is not applied.
    reader.setAutoTransform(false);
    QImage image = reader.read();
    if (image.isNull()) return std::unexpected(ImageError::decodeFailed);
    // Scale is kept in the point size alone, so a ratio set by the reader must not remain on the
    // pixels.
    image.setDevicePixelRatio(1);
    return Image(toOurFormat(std::move(image)));
}

}  // namespace

// The switch has no default, so a compiler can warn when a new error lacks its text; the last
// return covers values outside the enumeration. The strings are literals and need no freeing.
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

// pixelSize() reads image_, which works because image_ is declared before pointSize_ and so is
// initialised first. Swapping the two declarations would break this.
Image::Image(QImage image) : image_(toOurFormat(std::move(image))), pointSize_(pixelSize()) {}

// The point size is taken as given, even zero or negative; scaleX() and scaleY() cope with that.
Image::Image(QImage image, Size pointSize) : image_(toOurFormat(std::move(image))), pointSize_(pointSize) {}

std::expected<Image, ImageError> Image::create(int pixelWidth, int pixelHeight) {
    return create(pixelWidth, pixelHeight, Size(pixelWidth, pixelHeight));
}

std::expected<Image, ImageError> Image::create(int pixelWidth, int pixelHeight, Size pointSize) {
    if (pixelWidth <= 0 || pixelHeight <= 0) return std::unexpected(ImageError::invalidSize);
    // This comes before the allocation, so an oversized request costs nothing and is told apart
    // from running out of memory.
    if (!packedByteCount(pixelWidth, pixelHeight)) return std::unexpected(ImageError::tooLarge);
    QImage image(pixelWidth, pixelHeight, kFormat);
    if (image.isNull()) return std::unexpected(ImageError::allocationFailed);
    // QImage leaves new pixels uninitialised.
    image.fill(Qt::transparent);
    return Image(std::move(image), pointSize);
}

std::expected<Image, ImageError> Image::fromRGBA(std::span<const uint8_t> bytes, int width, int height,
                                                 int bytesPerRow) {
    if (width <= 0 || height <= 0 || bytesPerRow <= 0) return std::unexpected(ImageError::invalidSize);
    auto rowBytes = checkedMul<qsizetype>(width, 4);
    if (!rowBytes || !packedByteCount(width, height)) return std::unexpected(ImageError::tooLarge);
    if (bytesPerRow < *rowBytes) return std::unexpected(ImageError::invalidSize);
    // The last row need not be padded to bytesPerRow.
    auto leadingRows = checkedMul<qsizetype>(bytesPerRow, height - 1);
    // For example, width 10, height 3 and 64 bytes per row need 2 * 64 + 10 * 4 = 168 bytes, not
    // 192.
    auto needed = leadingRows ? checkedAdd<qsizetype>(*leadingRows, *rowBytes) : std::nullopt;
    if (!needed) return std::unexpected(ImageError::tooLarge);
    if (bytes.size() < size_t(*needed)) return std::unexpected(ImageError::invalidSize);

    auto created = create(width, height);
    if (!created) return created;
    // The new image shares its pixels with nothing, so scanLine() below has nothing to detach
    // from.
    QImage& target = created->image_;
    // Rows are copied one by one because the source stride may include padding, which is left
    // behind.
    for (int y = 0; y < height; ++y) {
        std::memcpy(target.scanLine(y), bytes.data() + qsizetype(y) * bytesPerRow, size_t(*rowBytes));
    }
    return created;
}

// The pixels stay shared; only the scale changes. 200 pixels at 100 points give scale 2, and at
// 200 points scale 1.
Image Image::withPointSize(Size pointSize) const {
    Image copy = *this;
    copy.pointSize_ = pointSize;
    return copy;
}

double Image::scaleX() const {
    // An empty point size would divide by zero, so it counts as one pixel per point.
    return pointSize_.width > 0 ? pixelWidth() / pointSize_.width : 1.0;
}

double Image::scaleY() const {
    return pointSize_.height > 0 ? pixelHeight() / pointSize_.height : 1.0;
}

RGBA8 Image::pixel(int x, int y) const {
    // Out of range reads give transparent black. A null image has width and height 0, so any
    // position in it ends here too.
    if (x < 0 || y < 0 || x >= pixelWidth() || y >= pixelHeight()) return {};
    const uint8_t* p = image_.constScanLine(y) + qsizetype(x) * 4;
    return {p[0], p[1], p[2], p[3]};
}

// Why rect cannot be cut from an image of width x height; nothing when it can.
static std::optional<ImageError> cropError(PixelRect rect, bool isNull, int width, int height) {
    // An empty rectangle is reported as invalidSize even when it also lies outside the image.
    if (rect.width <= 0 || rect.height <= 0) return ImageError::invalidSize;
    // Two int values cannot overflow a 64-bit sum, so the results are dereferenced below without a
    // test. With x = 2147483647 and width 1 the right edge is 2147483648, where an int would have
    // wrapped.
    auto right = checkedAdd<int64_t>(rect.x, rect.width);
    auto bottom = checkedAdd<int64_t>(rect.y, rect.height);
    if (isNull || rect.x < 0 || rect.y < 0 || *right > width || *bottom > height)
        return ImageError::outOfBounds;
    return std::nullopt;
}

std::expected<Image, ImageError> Image::cropped(PixelRect rect) const {
    if (auto error = cropError(rect, isNull(), pixelWidth(), pixelHeight())) return std::unexpected(*error);
    // QImage::copy would pad an area outside the image instead of failing, hence the bounds check
    // first.
    QImage pixels = image_.copy(rect.x, rect.y, rect.width, rect.height);
    if (pixels.isNull()) return std::unexpected(ImageError::allocationFailed);
    // The crop keeps this image's pixels per point.
    Size points(rect.width / scaleX(), rect.height / scaleY());
    return Image(std::move(pixels), points);
}

std::expected<Image, ImageError> Image::croppedView(PixelRect rect) const {
    if (auto error = cropError(rect, isNull(), pixelWidth(), pixelHeight())) return std::unexpected(*error);
    // A shared copy keeps the pixels alive, and unchanged (a write to this image detaches it),
    // for as long as the view or any unchanged copy of it exists.
    auto* holder = new QImage(image_);
    // The const accessor matters: a detaching one would copy the whole picture and defeat the
    // view.
    const uchar* first = holder->constScanLine(rect.y) + qsizetype(rect.x) * (holder->depth() / 8);
    // The view keeps the full stride of the parent, so stepping one row down skips the pixels
    // beside the rectangle. Built from const data, it is read-only to Qt, which makes a write copy
    // the pixels first. The cleanup function frees the holder when the last picture using this
    // memory goes.
    QImage view(
        first, rect.width, rect.height, holder->bytesPerLine(), holder->format(),
        [](void* info) { delete static_cast<QImage*>(info); }, holder);
    if (view.isNull()) {
        // A null view has not taken over the holder, so it is freed here.
        delete holder;
        return std::unexpected(ImageError::allocationFailed);
    }
    Size points(rect.width / scaleX(), rect.height / scaleY());
    return Image(std::move(view), points);
}

std::expected<std::vector<uint8_t>, ImageError> Image::pngData() const {
    if (isNull()) return std::unexpected(ImageError::encodeFailed);
    QByteArray bytes;
    QBuffer buffer(&bytes);
    buffer.open(QIODevice::WriteOnly);
    QImageWriter writer(&buffer, "png");
    if (!writer.write(image_)) return std::unexpected(ImageError::encodeFailed);
    // The encoder writes into a Qt byte array, so the result is copied once more into the vector.
    return std::vector<uint8_t>(bytes.begin(), bytes.end());
}

// Only pixels come back: the point size of the result equals its pixel size, whatever the image
// had when it was encoded.
std::expected<Image, ImageError> Image::fromPngData(std::span<const uint8_t> data) {
    return decode(data, "png");
}

namespace {

// Below a few huge pages the ordinary allocator is as good.
constexpr size_t kLargeImageBytes = 3 * LargeMappings::kHugePage;

uint32_t veilAlphaOf(double alpha) {
    // lround takes halves away from zero, so 0.5 gives 127.5 and then 128; values outside 0 to 1
    // become 0 or 255.
    return uint32_t(std::lround(std::clamp(alpha, 0.0, 1.0) * 255));
}

// Writable rows of a 32-bit image for the row-band threads, taken once on the calling thread
// (QImage::scanLine detaches and counts on every call).
class Rows {
  public:
    // bits() does any detaching here, before the threads start. The image must outlive this object
    // and must not be shared or reallocated while rows are written.
    explicit Rows(QImage& image) : bits_(image.bits()), bytesPerLine_(image.bytesPerLine()) {}
    uint32_t* row(int y) const { return reinterpret_cast<uint32_t*>(bits_ + qsizetype(y) * bytesPerLine_); }

  private:
    uchar* bits_;
    qsizetype bytesPerLine_;
};

// rows(source row, out row, width) for each row of two 32-bit images of one size, in row bands
// on the cores.
template <typename RowFunction>
void mapRows(const QImage& source, QImage& out, RowFunction rows) {
    const int width = source.width();
    const Rows to(out);
    // The lambda borrows locals by reference, so the bands must be finished when forEachRowBand
    // returns. Source rows are read with constScanLine, which never detaches. Both pictures must
    // be non-null and of one size, which the callers arrange through blankLike and their null
    // checks.
    forEachRowBand(source.height(), width, [&](int begin, int end) {
        for (int y = begin; y < end; ++y)
            rows(reinterpret_cast<const uint32_t*>(source.constScanLine(y)), to.row(y), width);
    });
}

// The pixels are undefined, so the caller must write all of them.
QImage blankLike(const QImage& source, QImage::Format format) {
    QImage image = newLargeImage(source.width(), source.height(), format);
    if (!image.isNull()) image.setDevicePixelRatio(source.devicePixelRatio());
    return image;
}

}  // namespace

QImage newLargeImage(int width, int height, QImage::Format format) {
    // Negative sizes are raised to 0 first, since converting them to size_t would give huge
    // numbers.
    const auto bytes = checkedMul<size_t>(size_t(std::max(width, 0)), size_t(std::max(height, 0)), 4);
    if (width <= 0 || height <= 0 || !bytes || *bytes > size_t(Image::kMaximumBytes)) return QImage();
    // With 2 MiB huge pages the threshold is 6 MiB: a 1920 x 1080 picture (about 8.3 million
    // bytes) is past it, an 800 x 600 one is not.
    if (*bytes < kLargeImageBytes) return QImage(width, height, format);
    QImage image = LargeMappings::shared().image(width, height, format, LargeImageContents::undefined);
    // When no mapping can be had, the ordinary allocator gets a try before the caller sees a null
    // image.
    return image.isNull() ? QImage(width, height, format) : image;
}

void reserveLargeImages(int width, int height, int count) {
    const auto bytes = checkedMul<size_t>(size_t(std::max(width, 0)), size_t(std::max(height, 0)), 4);
    // An unsuitable size becomes count 0 instead of an early return, so the call still replaces an
    // earlier reservation.
    if (!bytes || *bytes < kLargeImageBytes || *bytes > size_t(Image::kMaximumBytes)) count = 0;
    LargeMappings::shared().reserve(count > 0 ? *bytes : 0, count);
}

// The row conversions below write exactly this layout, so another format here needs other row
// functions too.
QImage::Format DisplayImage::displayFormat() {
    return QImage::Format_ARGB32_Premultiplied;
}

DisplayImage::DisplayImage(const Image& image) : DisplayImage(image.qimage(), image.pointSize()) {}

DisplayImage::DisplayImage(const QImage& source, Size pointSize) : pointSize_(pointSize) {
    if (source.isNull()) return;
    // The fast path understands only the RGBA byte order; Qt converts the other formats.
    if (source.format() != QImage::Format_RGBA8888_Premultiplied) {
        image_ = source.convertToFormat(displayFormat());
        return;
    }
    // R and B change places (bytes R G B A become the native 0xAARRGGBB), row bands on every
    // core: the overlay makes this copy of the whole desktop between the hot key and its
    // first frame.
    QImage converted = blankLike(source, displayFormat());
    // On failure the copy keeps its point size but is null, which callers see through isNull().
    if (converted.isNull()) return;
    mapRows(source, converted,
            [](const uint32_t* from, uint32_t* to, int width) { pixel_rows::swapRedBlue(from, to, width); });
    image_ = std::move(converted);
}

DisplayImage DisplayImage::veiled(double alpha) const {
    DisplayImage result;
    result.pointSize_ = pointSize_;
    // This waits for a conversion still running in the background.
    const QImage& source = qimage();
    if (source.isNull()) return result;
    const uint32_t veilAlpha = veilAlphaOf(alpha);
    QImage out = blankLike(source, source.format());
    if (out.isNull()) return result;
    mapRows(source, out, [veilAlpha](const uint32_t* from, uint32_t* to, int width) {
        // The last argument is false because source and result share a format; the overload below
        // passes true, as its source is RGBA and red and blue must change places as well.
        pixel_rows::veil(from, to, width, veilAlpha, false);
    });
    result.image_ = std::move(out);
    return result;
}

DisplayImage DisplayImage::veiled(const Image& image, double alpha) {
    const QImage& source = image.qimage();
    // Null pictures and other formats take the slower way: convert first, then veil.
    if (image.isNull() || source.format() != QImage::Format_RGBA8888_Premultiplied)
        return DisplayImage(image).veiled(alpha);
    DisplayImage result;
    result.pointSize_ = image.pointSize();
    QImage out = blankLike(source, displayFormat());
    if (out.isNull()) return result;
    const uint32_t veilAlpha = veilAlphaOf(alpha);
    mapRows(source, out, [veilAlpha](const uint32_t* from, uint32_t* to, int width) {
        pixel_rows::veil(from, to, width, veilAlpha, true);
    });
    result.image_ = std::move(out);
    return result;
}

DisplayImage DisplayImage::convertingInBackground(const Image& image) {
    DisplayImage result;
    result.pointSize_ = image.pointSize();
    // The worker captures the image by value, which keeps the pixels alive and unchanged if the
    // caller writes to or drops its own. Because the future comes from std::async, dropping its
    // last copy waits for the worker.
    try {
        result.pending_ =
            std::async(std::launch::async, [image] { return DisplayImage(image).image_; }).share();
    } catch (const std::system_error&) {
        return DisplayImage(image);  // no thread to be had: here and now
    }
    return result;
}

std::pair<DisplayImage, DisplayImage> DisplayImage::veiledAndPlainInBackground(const Image& image,
                                                                               double alpha) {
    DisplayImage veiledCopy;
    DisplayImage plainCopy;
    veiledCopy.pointSize_ = plainCopy.pointSize_ = image.pointSize();
    // The veiled pixels go through a promise of their own, so the first picture can be used while
    // the worker is still making the plain one, which is the task's return value. The shared
    // pointer keeps the promise alive after this function returns.
    auto veiledPixels = std::make_shared<std::promise<QImage>>();
    veiledCopy.pending_ = veiledPixels->get_future().share();
    try {
        // One worker, the veiled copy first: the two passes would only slow each other down.
        plainCopy.pending_ = std::async(std::launch::async, [image, alpha, veiledPixels] {
                                 veiledPixels->set_value(veiled(image, alpha).image_);
                                 return DisplayImage(image).image_;
                             }).share();
    } catch (const std::system_error&) {
        // veiledCopy is abandoned here, because without a worker its promise is never filled.
        return {veiled(image, alpha), DisplayImage(image)};  // no thread to be had: here and now
    }
    return {veiledCopy, plainCopy};
}

bool DisplayImage::convertAgain(const Image& image, PixelRect part) {
    // Calling qimage() first moves a pending result into image_, which the code below writes to
    // directly.
    const QImage& current = qimage();
    const QImage& source = image.qimage();
    if (current.isNull() || source.isNull() || current.size() != source.size() ||
        current.format() != displayFormat() || source.format() != QImage::Format_RGBA8888_Premultiplied)
        return false;
    const int x0 = std::max(part.x, 0), y0 = std::max(part.y, 0);
    // The sum is 64-bit so a large part cannot wrap. In a picture 100 wide, x = -5 and width 20
    // leave columns 0 to 14.
    const int x1 = int(std::min<int64_t>(int64_t(part.x) + part.width, current.width()));
    const int y1 = int(std::min<int64_t>(int64_t(part.y) + part.height, current.height()));
    // Nothing of the part lies inside, so the picture is already up to date.
    if (x1 <= x0 || y1 <= y0) return true;
    // Writing detaches: pixels another copy holds are copied first.
    if (image_.bits() == nullptr) return false;
    for (int y = y0; y < y1; ++y)
        pixel_rows::swapRedBlue(reinterpret_cast<const uint32_t*>(source.constScanLine(y)) + x0,
                                reinterpret_cast<uint32_t*>(image_.scanLine(y)) + x0, x1 - x0);
    return true;
}

// A const call may still write both members, so the first read of a pending object belongs to one
// thread. Copies made earlier hold the same shared future and end up sharing the same pixels. The
// reference points at the member and lasts no longer than this object.
const QImage& DisplayImage::qimage() const {
    if (pending_.valid()) {
        image_ = pending_.get();
        pending_ = {};
    }
    return image_;
}

}  // namespace tarnix::platform
