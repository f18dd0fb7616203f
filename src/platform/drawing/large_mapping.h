#pragma once
// The memory of large pictures (desktop-sized captures, their display copies, large offscreen
// bitmaps): mappings of their own, starting on a 2 MiB boundary and advised to use huge pages,
// so that the first writes take a handful of page faults instead of one per 4 KiB, which is
// most of the cost of a fresh whole-desktop picture.
//
// Released mappings are kept for reuse, by size class:
// - a reserve of `count` buffers of one size (the desktop's), mapped and touched on a worker
//   thread ahead of use, that go round: a reserve buffer given back returns to the reserve;
//   other buffers of that size are unmapped when given back;
// - mappings of other sizes are kept for a while (keepFor) and up to a number of bytes in all
//   (keptBytes, the oldest going first), for the next picture of the same size or up to half
//   of it, then unmapped by a releaser thread.
// Sizes are counted in whole small pages (4 KiB).
// A picture that must start transparent always gets zeroed memory: a fresh mapping, or a kept
// one cleared first. Every thread may allocate and free; an allocator is never destroyed while
// pictures made from it live (the shared one is never destroyed).

#include <QImage>
#include <chrono>
#include <cstddef>
#include <memory>

namespace tarnix::platform {

// How long the memory a capture released (its pictures' mappings, the grab's shared segment,
// the overlay window's backing store) is kept for the next capture. Memory given back costs the
// next capture a page fault for every page it touches again, several times a warm capture's
// whole time on a virtual machine; a user capturing at a steady pace (one every 6 s) starts
// the next capture within this time of the last one's end. An idle process still gives
// everything back a few seconds after its last capture.
inline constexpr std::chrono::milliseconds kCaptureMemoryKeptFor{6'000};

enum class LargeImageContents { undefined, transparent };

class LargeMappings {
  public:
    struct Limits {
        size_t keptBytes = size_t(160) << 20;
        std::chrono::milliseconds keepFor = kCaptureMemoryKeptFor;
    };
    struct Counts {
        int mapped = 0;       // mappings alive: in use, in the reserve or kept
        int reserveIdle = 0;  // reserve buffers ready to be taken
        int kept = 0;         // other released mappings waiting for reuse
        size_t keptBytes = 0;
        friend bool operator==(const Counts&, const Counts&) = default;
    };
    static constexpr size_t kHugePage = size_t(2) << 20;

    // The allocator of the application's pictures.
    static LargeMappings& shared();

    explicit LargeMappings(Limits limits);
    ~LargeMappings();
    LargeMappings(const LargeMappings&) = delete;
    LargeMappings& operator=(const LargeMappings&) = delete;

    // A 32-bit-per-pixel picture (rows of 4 * width bytes) in a mapping of its own; null when
    // the size overflows or the memory cannot be had.
    QImage image(int width, int height, QImage::Format format, LargeImageContents contents);
    // Keeps `count` buffers of at least `bytes` ready (see above). A new size or count replaces
    // them: the idle ones are unmapped now, those in use when their pictures are freed. Count 0
    // keeps none.
    void reserve(size_t bytes, int count);
    // Unmaps the kept mappings of other sizes now (the reserve stays).
    void releaseKept();
    Counts counts() const;

    struct State;  // large_mapping.cpp

  private:
    std::unique_ptr<State> state_;
};

}  // namespace tarnix::platform
