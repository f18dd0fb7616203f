#pragma once
// A file-backed scratch mapping: an unnamed file in the temporary folder, sized and mapped
// shared for reading and writing, so that a large picture can be paged out to disk instead
// of living in memory. The file disappears when the mapping is released.

#include <cstddef>
#include <cstdint>
#include <expected>
#include <filesystem>

namespace tarnix::stitch {

class MappedScratch {
  public:
    // full: the file system has no room for the reserved length.
    enum class Failure { create, size, full, map };

    static std::expected<MappedScratch, Failure> create(const std::filesystem::path& folder,
                                                        const char* prefix, uint64_t length);
    MappedScratch(MappedScratch&& other) noexcept;
    MappedScratch& operator=(MappedScratch&& other) noexcept;
    MappedScratch(const MappedScratch&) = delete;
    MappedScratch& operator=(const MappedScratch&) = delete;
    ~MappedScratch();

    uint8_t* data() const { return data_; }
    size_t length() const { return length_; }
    // Starts writing dirty pages back and tells the system the pages will be read in order.
    void flushAndAdviseSequential() const;

    // Hands ownership of the mapping and descriptor to the caller (for a platform image that
    // releases them with releaseMapping).
    void detach(uint8_t** data, size_t* length, int* fd);
    static void releaseMapping(uint8_t* data, size_t length, int fd);

  private:
    MappedScratch() = default;
    void reset();

    uint8_t* data_ = nullptr;
    size_t length_ = 0;
    int fd_ = -1;
};

}  // namespace tarnix::stitch
