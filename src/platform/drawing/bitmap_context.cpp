#include "platform/drawing/bitmap_context.h"

#include <cstring>
#include <utility>

#include "platform/core/checked_math.h"
#include "platform/drawing/large_mapping.h"

namespace tarnix::platform {

namespace {

// Bitmaps from this size on come from the allocator of large pictures: with small pages the
// first touch of every 4 KiB costs a page fault, which on a large capture costs more than
// copying and drawing all of it. A bitmap that overwrites all of its pixels (a copy) takes a
// kept mapping of the last large bitmaps released as it is, its pages in place, while a fresh
// mapping costs a fault and a cleared page for every page touched, which on a virtual machine
// took two to four times as long as the copy itself; a transparent one gets zeroed memory.
constexpr int64_t kMappedMinBytes = int64_t(8) << 20;

// A bitmap of the size, transparent when clear is set (otherwise of undefined content).
QImage newBitmap(int width, int height, int64_t bytes, bool clear) {
    constexpr auto format = QImage::Format_RGBA8888_Premultiplied;
    if (bytes >= kMappedMinBytes) {
        QImage mapped = LargeMappings::shared().image(
            width, height, format, clear ? LargeImageContents::transparent : LargeImageContents::undefined);
        if (!mapped.isNull()) return mapped;
    }
    QImage image(width, height, format);
    if (clear && !image.isNull()) image.fill(Qt::transparent);
    return image;
}

}  // namespace

const char* describe(BitmapContextError error) {
    switch (error) {
        case BitmapContextError::invalidSize:
            return "bitmap size is not positive";
        case BitmapContextError::tooLarge:
            return "bitmap is larger than allowed";
        case BitmapContextError::allocationFailed:
            return "bitmap memory could not be allocated";
    }
    return "unknown bitmap error";
}

std::expected<std::unique_ptr<BitmapContext>, BitmapContextError> BitmapContext::create(int pixelWidth,
                                                                                        int pixelHeight,
                                                                                        Size pointSize,
                                                                                        int64_t maxBytes) {
    return make(pixelWidth, pixelHeight, pointSize, maxBytes, true);
}

std::expected<std::unique_ptr<BitmapContext>, BitmapContextError> BitmapContext::createUninitialized(
    int pixelWidth, int pixelHeight, Size pointSize, int64_t maxBytes) {
    return make(pixelWidth, pixelHeight, pointSize, maxBytes, false);
}

std::expected<std::unique_ptr<BitmapContext>, BitmapContextError> BitmapContext::make(
    int pixelWidth, int pixelHeight, Size pointSize, int64_t maxBytes, bool clear) {
    if (pixelWidth <= 0 || pixelHeight <= 0) return std::unexpected(BitmapContextError::invalidSize);
    auto bytes = checkedMul(pixelWidth, pixelHeight, 4);
    if (!bytes || *bytes > maxBytes) return std::unexpected(BitmapContextError::tooLarge);

    std::unique_ptr<BitmapContext> context(new BitmapContext());
    context->bitmap_ = newBitmap(pixelWidth, pixelHeight, *bytes, clear);
    if (context->bitmap_.isNull()) return std::unexpected(BitmapContextError::allocationFailed);
    context->pointSize_ = (pointSize.width > 0 || pointSize.height > 0)
                              ? pointSize
                              : Size(double(pixelWidth), double(pixelHeight));
    if (!context->beginPainting()) return std::unexpected(BitmapContextError::allocationFailed);
    return context;
}

bool BitmapContext::beginPainting() {
    painter_ = std::make_unique<QPainter>(&bitmap_);
    if (!painter_->isActive()) return false;
    context_ = std::make_unique<GraphicsContext>(*painter_, double(bitmap_.height()));
    return true;
}

std::expected<std::unique_ptr<BitmapContext>, BitmapContextError> BitmapContext::createCopying(
    const Image& image, int64_t maxBytes) {
    // Every row is overwritten below, so the bitmap needs no clearing first.
    auto context = make(image.pixelWidth(), image.pixelHeight(), image.pointSize(), maxBytes, false);
    if (context && !(*context)->replaceRows(0, image))
        return std::unexpected(BitmapContextError::invalidSize);
    return context;
}

std::expected<std::unique_ptr<BitmapContext>, BitmapContextError> BitmapContext::createAdopting(
    Image image, int64_t maxBytes) {
    QImage& bitmap = image.mutableQImage();
    if (bitmap.isNull() || bitmap.format() != QImage::Format_RGBA8888_Premultiplied)
        return createCopying(image, maxBytes);
    if (int64_t(bitmap.sizeInBytes()) > maxBytes) return std::unexpected(BitmapContextError::tooLarge);
    std::unique_ptr<BitmapContext> context(new BitmapContext());
    context->pointSize_ = image.pointSize();
    // Writing through bits() detaches: a bitmap shared with another holder is copied here, one
    // held by this image alone is drawn on where it is.
    if (bitmap.bits() == nullptr) return std::unexpected(BitmapContextError::allocationFailed);
    context->bitmap_ = std::move(bitmap);
    if (!context->beginPainting()) return std::unexpected(BitmapContextError::allocationFailed);
    return context;
}

std::expected<std::unique_ptr<BitmapContext>, BitmapContextError> BitmapContext::duplicate() const {
    // Any size this context has is allowed for its copy.
    auto bytes = checkedMul<int64_t>(pixelWidth(), pixelHeight(), 4);
    auto context = make(pixelWidth(), pixelHeight(), pointSize_, bytes.value_or(0), false);
    if (!context) return context;
    const size_t rowBytes = size_t(pixelWidth()) * 4;
    for (int y = 0; y < pixelHeight(); ++y)
        std::memcpy((*context)->bitmap_.scanLine(y), constRow(y), rowBytes);
    return context;
}

bool BitmapContext::replaceRows(int top, const Image& rows) {
    if (rows.isNull() || rows.pixelWidth() != pixelWidth() || top < 0) return false;
    auto end = checkedAdd<int64_t>(top, rows.pixelHeight());
    if (!end || *end > pixelHeight()) return false;
    const size_t rowBytes = size_t(pixelWidth()) * 4;
    for (int y = 0; y < rows.pixelHeight(); ++y)
        std::memcpy(bitmap_.scanLine(top + y), rows.constRow(y), rowBytes);
    return true;
}

RGBA8 BitmapContext::pixel(int x, int y) const {
    if (x < 0 || y < 0 || x >= pixelWidth() || y >= pixelHeight()) return {};
    const uint8_t* p = constRow(y) + size_t(x) * 4;
    return {p[0], p[1], p[2], p[3]};
}

BitmapContext::~BitmapContext() {
    // The context holds the painter, which holds the bitmap: release in that order.
    context_.reset();
    if (painter_ && painter_->isActive()) painter_->end();
}

Image BitmapContext::takeImage(Size pointSize) {
    context_.reset();
    if (painter_ && painter_->isActive()) painter_->end();
    painter_.reset();
    return Image(std::move(bitmap_), pointSize);
}

Image BitmapContext::makeImage() const {
    return Image(bitmap_.copy(), pointSize_);
}

Image BitmapContext::makeImage(PixelRect rect) const {
    QRect r = QRect(rect.x, rect.y, rect.width, rect.height).intersected(bitmap_.rect());
    if (r.isEmpty()) return Image();
    double sx = double(bitmap_.width()) / std::max(pointSize_.width, 1.0);
    double sy = double(bitmap_.height()) / std::max(pointSize_.height, 1.0);
    return Image(bitmap_.copy(r), Size(r.width() / sx, r.height() / sy));
}

}  // namespace tarnix::platform
