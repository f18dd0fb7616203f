#pragma once
// Private to the platform layer's X11 back ends: a shared-memory segment for MIT-SHM image reads.

#include <sys/ipc.h>
#include <sys/mman.h>
#include <sys/shm.h>
#include <xcb/shm.h>

#include <algorithm>

#include "platform/x11/xcb_properties.h"

namespace tarnix::platform::xcb {

// One System V shared-memory segment attached to the X server, grown on demand.
class SharedSegment {
  public:
    ~SharedSegment() { release(); }
    bool ensure(xcb_connection_t* connection, size_t bytes) {
        if (address_ && bytes <= size_) return true;
        release();
        connection_ = connection;
        id_ = shmget(IPC_PRIVATE, bytes, IPC_CREAT | 0600);
        if (id_ < 0) return false;
        address_ = shmat(id_, nullptr, 0);
        // Marked for removal at once: the segment goes away with the last attachment, even on a crash.
        shmctl(id_, IPC_RMID, nullptr);
        if (address_ == reinterpret_cast<void*>(-1)) {
            address_ = nullptr;
            return false;
        }
        segment_ = xcb_generate_id(connection);
        xcb::Reply<xcb_generic_error_t> error(
            xcb_request_check(connection, xcb_shm_attach_checked(connection, segment_, uint32_t(id_), 0)));
        if (error) {
            shmdt(address_);
            address_ = nullptr;
            return false;
        }
        // Not touched: the pages come when the server first writes the desktop into them.
        size_ = bytes;
        return true;
    }
    // Maps the pages the server wrote into this process in one call, the first time they are
    // read after the segment was made: read one at a time, every first touch of a fresh
    // attachment takes a page fault of its own, which on a virtual machine costs more than the
    // conversion that reads them.
    void prefaultForReading(size_t bytes) {
        if (!address_ || prefaulted_) return;
        prefaulted_ = true;
#ifdef MADV_POPULATE_READ
        ::madvise(address_, std::min(bytes, size_), MADV_POPULATE_READ);  // only advice
#endif
    }
    // The server wrote a picture of this many bytes into the segment: from then on those pages
    // cost neither side a fault.
    void markWritten(size_t bytes) {
        written_ = std::max(written_, std::min(bytes, size_));
    }
    // How many bytes of a picture of this size would land on pages nothing wrote since the
    // segment was made.
    size_t freshBytes(size_t bytes) const {
        return bytes > written_ ? bytes - written_ : 0;
    }
    // Detached and freed; the next read makes a new one.
    void reset() {
        release();
    }
    const uint8_t* data() const {
        return static_cast<const uint8_t*>(address_);
    }
    uint32_t segment() const {
        return segment_;
    }

  private:
    void release() {
        if (!address_) return;
        xcb_shm_detach(connection_, segment_);
        shmdt(address_);
        address_ = nullptr;
        size_ = 0;
        written_ = 0;
        prefaulted_ = false;
    }
    xcb_connection_t* connection_ = nullptr;
    int id_ = -1;
    void* address_ = nullptr;
    uint32_t segment_ = 0;
    size_t size_ = 0;
    size_t written_ = 0;
    bool prefaulted_ = false;
};

}  // namespace tarnix::platform::xcb
