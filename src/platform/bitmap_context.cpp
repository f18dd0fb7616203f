#include "platform/bitmap_context.h"

#include <sys/mman.h>

#include <chrono>
#include <condition_variable>
#include <cstring>
#include <mutex>
#include <new>
#include <system_error>
#include <thread>
#include <utility>

#include "platform/checked_math.h"

namespace tarnix::platform {

namespace {

// Bitmaps from this size on get a mapping of their own, advised to use huge pages: with small
// pages the first touch of every 4 KiB costs a page fault, which on a large capture costs
// more than copying and drawing all of it. A fresh mapping also reads as zero, which is
// transparent in premultiplied RGBA, so it needs no fill.
constexpr int64_t kMappedMinBytes = int64_t(8) << 20;
constexpr size_t kHugePageBytes = size_t(2) << 20;

struct Mapping {
    void* base;
    size_t length;
};

// The mapping of the last large bitmap released, kept for a while for the next bitmap that
// overwrites all of its pixels (a copy): its pages are in place, while a fresh mapping costs a
// fault and a cleared page for every page touched, which on a virtual machine took two to
// four times as long as the copy itself. Giving the pages back lazily (MADV_FREE) would cost
// most of that again on reuse, so a mapping that no bitmap took within kKeepFor is unmapped
// by a thread that waits for that.
class KeptMapping {
  public:
    static constexpr size_t kMaxBytes = size_t(160) << 20;
    static constexpr auto kKeepFor = std::chrono::seconds(10);

    static KeptMapping& instance() {
        // Never destroyed: bitmaps may be released after static objects are gone.
        static KeptMapping* kept = new KeptMapping();
        return *kept;
    }
    // A kept mapping of at least `length` bytes and not more than twice that; nothing otherwise.
    Mapping* take(size_t length) {
        std::lock_guard lock(mutex_);
        if (!kept_ || kept_->length < length || kept_->length / 2 > length) return nullptr;
        return std::exchange(kept_, nullptr);
    }
    // Keeps the mapping in place of the one kept before; false when it is not kept.
    bool keep(Mapping* mapping) {
        if (mapping->length > kMaxBytes) return false;
        Mapping* previous = nullptr;
        {
            std::lock_guard lock(mutex_);
            if (!startReleaser()) return false;
            previous = std::exchange(kept_, mapping);
            keptAt_ = std::chrono::steady_clock::now();
        }
        wake_.notify_all();
        if (previous) release(previous);
        return true;
    }
    static void release(Mapping* mapping) {
        ::munmap(mapping->base, mapping->length);
        delete mapping;
    }

  private:
    bool startReleaser() {
        if (releaserStarted_) return true;
        try {
            std::thread([this] { releaseUnused(); }).detach();
        } catch (const std::system_error&) {
            return false;
        }
        releaserStarted_ = true;
        return true;
    }
    void releaseUnused() {
        std::unique_lock lock(mutex_);
        for (;;) {
            wake_.wait(lock, [&] { return kept_ != nullptr; });
            const auto deadline = keptAt_ + kKeepFor;
            // Taken, or replaced by a newer one, before the deadline: wait again.
            if (wake_.wait_until(lock, deadline, [&] { return !kept_ || keptAt_ + kKeepFor != deadline; }))
                continue;
            Mapping* unused = std::exchange(kept_, nullptr);
            lock.unlock();
            release(unused);
            lock.lock();
        }
    }

    std::mutex mutex_;
    std::condition_variable wake_;
    Mapping* kept_ = nullptr;
    std::chrono::steady_clock::time_point keptAt_;
    bool releaserStarted_ = false;
};

void unmapBitmap(void* info) {
    auto* mapping = static_cast<Mapping*>(info);
    if (!KeptMapping::instance().keep(mapping)) KeptMapping::release(mapping);
}

// A bitmap in its own mapping, its rows starting on a huge-page boundary; null when the
// mapping fails. Zero (transparent) unless reuse allows a kept mapping of undefined content.
QImage mappedBitmap(int width, int height, size_t bytes, bool reuse) {
    const size_t length = bytes + kHugePageBytes;
    Mapping* mapping = reuse ? KeptMapping::instance().take(length) : nullptr;
    if (!mapping) {
        void* base = ::mmap(nullptr, length, PROT_READ | PROT_WRITE, MAP_PRIVATE | MAP_ANONYMOUS, -1, 0);
        if (base == MAP_FAILED) return {};
        ::madvise(base, length, MADV_HUGEPAGE);  // only advice: small pages still work
        mapping = new (std::nothrow) Mapping{base, length};
        if (!mapping) {
            ::munmap(base, length);
            return {};
        }
    }
    const uintptr_t start = (uintptr_t(mapping->base) + kHugePageBytes - 1) & ~uintptr_t(kHugePageBytes - 1);
    QImage image(reinterpret_cast<uchar*>(start), width, height, qsizetype(width) * 4,
                 QImage::Format_RGBA8888_Premultiplied, unmapBitmap, mapping);
    if (image.isNull()) unmapBitmap(mapping);
    return image;
}

// A bitmap of the size, transparent when clear is set (otherwise of undefined content).
QImage newBitmap(int width, int height, int64_t bytes, bool clear) {
    if (bytes >= kMappedMinBytes) {
        if (auto size = checkedCast<size_t>(bytes)) {
            QImage mapped = mappedBitmap(width, height, *size, !clear);
            if (!mapped.isNull()) return mapped;
        }
    }
    QImage image(width, height, QImage::Format_RGBA8888_Premultiplied);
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
    context->painter_ = std::make_unique<QPainter>(&context->bitmap_);
    if (!context->painter_->isActive()) return std::unexpected(BitmapContextError::allocationFailed);
    context->context_ = std::make_unique<GraphicsContext>(*context->painter_, double(pixelHeight));
    return context;
}

std::expected<std::unique_ptr<BitmapContext>, BitmapContextError> BitmapContext::createCopying(
    const Image& image, int64_t maxBytes) {
    // Every row is overwritten below, so the bitmap needs no clearing first.
    auto context = make(image.pixelWidth(), image.pixelHeight(), image.pointSize(), maxBytes, false);
    if (context && !(*context)->replaceRows(0, image))
        return std::unexpected(BitmapContextError::invalidSize);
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
