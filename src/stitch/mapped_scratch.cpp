/*
 * Builds a file-backed memory block in stages and ties its lifetime to one owner. The pointer,
 * length and descriptor travel together: creation fills them, and a move or detach passes them on
 * and leaves the source empty. Release goes through one static routine that skips an absent
 * pointer or descriptor, so half-built, moved-from and detached objects can all be destroyed.
 */
#include "stitch/mapped_scratch.h"

#include <fcntl.h>
#include <sys/mman.h>
#include <unistd.h>

#include <cerrno>
#include <utility>

#include "stitch/spill_file.h"

namespace tarnix::stitch {

std::expected<MappedScratch, MappedScratch::Failure> MappedScratch::create(
    const std::filesystem::path& folder, const char* prefix, uint64_t length) {
    if (length == 0 || length > uint64_t(SIZE_MAX) || length > uint64_t(INT64_MAX)) {
        return std::unexpected(Failure::size);
    }
    MappedScratch scratch;
    scratch.fd_ = openUnlinkedTemporaryFile(folder, prefix);
    // From here on, an early return relies on the destructor of scratch to close the descriptor.
    if (scratch.fd_ < 0) return std::unexpected(Failure::create);
    // Reserve the blocks before mapping: a file only sized with ftruncate is sparse, and a
    // store into a page the full file system cannot back kills the process with SIGBUS.
    if (int rc = ::posix_fallocate(scratch.fd_, 0, off_t(length)); rc != 0) {
        // posix_fallocate returns its error code instead of setting errno.
        errno = rc;
        return std::unexpected(rc == ENOSPC || rc == EFBIG ? Failure::full : Failure::size);
    }
    void* p = ::mmap(nullptr, size_t(length), PROT_READ | PROT_WRITE, MAP_SHARED, scratch.fd_, 0);
    // MAP_FAILED is not null, so storing it in data_ would make the destructor unmap a bogus
    // address.
    if (p == MAP_FAILED) return std::unexpected(Failure::map);
    scratch.data_ = static_cast<uint8_t*>(p);
    scratch.length_ = size_t(length);
    ::posix_madvise(p, scratch.length_, POSIX_MADV_SEQUENTIAL);
    return scratch;
}

MappedScratch::MappedScratch(MappedScratch&& other) noexcept
    : data_(std::exchange(other.data_, nullptr)),
      length_(std::exchange(other.length_, 0)),
      fd_(std::exchange(other.fd_, -1)) {}

MappedScratch& MappedScratch::operator=(MappedScratch&& other) noexcept {
    // Without this test, a self-move would release the mapping it is meant to keep.
    if (this != &other) {
        reset();
        data_ = std::exchange(other.data_, nullptr);
        length_ = std::exchange(other.length_, 0);
        fd_ = std::exchange(other.fd_, -1);
    }
    return *this;
}

MappedScratch::~MappedScratch() {
    reset();
}

void MappedScratch::reset() {
    releaseMapping(data_, length_, fd_);
    data_ = nullptr;
    length_ = 0;
    fd_ = -1;
}

void MappedScratch::releaseMapping(uint8_t* data, size_t length, int fd) {
    if (data) ::munmap(data, length);
    // Descriptor 0 is valid, so only negative values mean none.
    if (fd >= 0) ::close(fd);
}

void MappedScratch::flushAndAdviseSequential() const {
    if (!data_) return;
    ::msync(data_, length_, MS_ASYNC);
    ::posix_madvise(data_, length_, POSIX_MADV_SEQUENTIAL);
}

void MappedScratch::detach(uint8_t** data, size_t* length, int* fd) {
    *data = std::exchange(data_, nullptr);
    *length = std::exchange(length_, 0);
    *fd = std::exchange(fd_, -1);
}

}  // namespace tarnix::stitch
