#pragma once
// Gaussian blur standing in for the system's image filter: separable, edge-clamped (pixels
// beyond the border repeat the border), and cropped back to the input's extent, so the
// output has the input's size and no darkened or transparent fringe.

#include <cstddef>
#include <cstdint>
#include <expected>
#include <memory>

#include "platform/drawing/image.h"

namespace tarnix::platform {

// Scratch memory of at least the given size. Freshly allocated memory costs a page fault per
// page on first touch, which dominates work on large pixel areas; each thread therefore keeps
// its last buffer of each Tag for the next user, up to kRetainedBytes (larger ones are freed
// after use). One RetainedBuffer of a Tag at a time per thread.
template <typename Tag>
class RetainedBuffer {
  public:
    static constexpr size_t kRetainedBytes = size_t(64) << 20;

    explicit RetainedBuffer(size_t bytes) {
        auto& retained = slot();
        if (retained.buffer && retained.size >= bytes) {
            buffer_ = std::move(retained.buffer);
            size_ = retained.size;
        } else {
            retained.buffer.reset();
            buffer_ = std::make_unique_for_overwrite<uint8_t[]>(bytes);
            size_ = bytes;
        }
    }
    ~RetainedBuffer() {
        if (size_ > kRetainedBytes) return;
        auto& retained = slot();
        retained.buffer = std::move(buffer_);
        retained.size = size_;
    }
    RetainedBuffer(const RetainedBuffer&) = delete;
    RetainedBuffer& operator=(const RetainedBuffer&) = delete;
    uint8_t* data() { return buffer_.get(); }

  private:
    struct Retained {
        std::unique_ptr<uint8_t[]> buffer;
        size_t size = 0;
    };
    static Retained& slot() {
        thread_local Retained retained;
        return retained;
    }
    std::unique_ptr<uint8_t[]> buffer_;
    size_t size_ = 0;
};

enum class GaussianBlurError { nullImage, tooLarge, allocationFailed };
const char* describe(GaussianBlurError error);

// Blurs with a Gaussian of standard deviation sigma pixels (no change for sigma <= 0). The
// result keeps the input's pixel size and point size. Fails with tooLarge, before allocating,
// when its working buffers would exceed maxWorkingBytes.
inline constexpr int64_t kGaussianBlurDefaultMaxBytes = int64_t(1) << 31;
std::expected<Image, GaussianBlurError> gaussianBlur(const Image& input, double sigma,
                                                     int64_t maxWorkingBytes = kGaussianBlurDefaultMaxBytes);
// The same blur over premultiplied RGBA pixels in place (rows bytesPerRow apart), for callers
// that own a scratch buffer; the limit counts the working buffers as gaussianBlur's does.
// maxThreads > 0 caps the threads it uses (callers that already run blurs side by side).
std::expected<void, GaussianBlurError> gaussianBlurInPlace(
    uint8_t* pixels, int width, int height, size_t bytesPerRow, double sigma,
    int64_t maxWorkingBytes = kGaussianBlurDefaultMaxBytes, int maxThreads = 0);

}  // namespace tarnix::platform
