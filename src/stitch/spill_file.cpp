/*
 * Keeps committed rows in a nameless temporary file and gives them back by position. writeRows
 * appends a run and returns the StripEntry that overwriteRows and readRow later need to find it.
 * All transfers use explicit offsets, so reads and rewrites do not disturb the append position in
 * writeOffset_. The file stores no row width, so a strip must be accessed with the same width it
 * was written with.
 */
#include "stitch/spill_file.h"

#include <fcntl.h>
#include <unistd.h>

#include <cerrno>
#include <string>
#include <vector>

#include "stitch/checked_math.h"

namespace tarnix::stitch {

int openUnlinkedTemporaryFile(const std::filesystem::path& folder, const char* prefix) {
    int fd = ::open(folder.c_str(), O_TMPFILE | O_RDWR | O_CLOEXEC, 0600);
    if (fd >= 0) return fd;
    std::string pattern = (folder / (std::string(prefix) + "XXXXXX")).string();
    // mkostemp replaces the X characters in place, so it needs a writable, null-terminated copy.
    std::vector<char> name(pattern.begin(), pattern.end());
    name.push_back('\0');
    fd = ::mkostemp(name.data(), O_CLOEXEC);
    if (fd < 0) return -1;
    ::unlink(name.data());
    return fd;
}

SpillFile::SpillFile(const std::filesystem::path& folder) {
    fd_ = openUnlinkedTemporaryFile(folder, "tarnix-scroll-spill-");
}

SpillFile::~SpillFile() {
    if (fd_ >= 0) ::close(fd_);
}

namespace {

// Moves length bytes at offset with pread or pwrite, retrying short and interrupted calls.
template <typename Bytes, typename Transfer>
bool transferAll(int fd, Bytes* data, size_t length, int64_t offset, Transfer transfer) {
    while (length > 0) {
        ssize_t n = transfer(fd, data, length, offset);
        if (n < 0 && errno == EINTR) continue;
        // Zero bytes from pread means the end of the file; stopping here avoids an endless loop.
        if (n <= 0) return false;
        data += n;
        length -= size_t(n);
        offset += n;
    }
    return true;
}

bool writeAll(int fd, const uint8_t* data, size_t length, int64_t offset) {
    return transferAll(fd, data, length, offset, ::pwrite);
}

bool readAll(int fd, uint8_t* data, size_t length, int64_t offset) {
    return transferAll(fd, data, length, offset, ::pread);
}

}  // namespace

// Appends row by row, because a frame's rows may be padded while the file holds them packed. The
// returned entry has outputStart 0, which is left to the caller.
std::optional<StripEntry> SpillFile::writeRows(const ScrollFrame& frame, int32_t firstRow, int32_t count) {
    if (count <= 0 || firstRow < 0 || int64_t(firstRow) + count > frame.height || fd_ < 0)
        return std::nullopt;
    auto bytes = pixelBytes(frame.width, count);
    if (!bytes || !checkedAdd<int64_t>(writeOffset_, *bytes)) return std::nullopt;
    size_t rowBytes = size_t(frame.width) * 4;
    int64_t offset = writeOffset_;
    for (int32_t i = 0; i < count; ++i) {
        if (!writeAll(fd_, frame.row(firstRow + i), rowBytes, offset)) {
            writeFailed_ = true;
            return std::nullopt;
        }
        offset += int64_t(rowBytes);
    }
    StripEntry entry{writeOffset_, count, 0};
    // Advanced only after the whole run succeeded, so the next append after a failure starts at
    // the same place and covers any partial rows.
    writeOffset_ = offset;
    return entry;
}

bool SpillFile::overwriteRows(const StripEntry& strip, int32_t rowInStrip, const ScrollFrame& frame,
                              int32_t frameRow, int32_t count) {
    if (fd_ < 0 || count <= 0 || rowInStrip < 0 || int64_t(rowInStrip) + count > strip.rowCount) return false;
    if (frameRow < 0 || int64_t(frameRow) + count > frame.height) return false;
    size_t rowBytes = size_t(frame.width) * 4;
    // Row 3 of a strip 100 pixels wide starts 3 * 400 = 1200 bytes after the strip's offset.
    int64_t offset = strip.spillOffset + int64_t(rowInStrip) * int64_t(rowBytes);
    for (int32_t i = 0; i < count; ++i) {
        if (!writeAll(fd_, frame.row(frameRow + i), rowBytes, offset)) {
            writeFailed_ = true;
            return false;
        }
        offset += int64_t(rowBytes);
    }
    return true;
}

// out must have room for width * 4 bytes.
bool SpillFile::readRow(const StripEntry& strip, int32_t row, int32_t width, uint8_t* out) const {
    if (fd_ < 0 || row < 0 || row >= strip.rowCount) return false;
    size_t rowBytes = size_t(width) * 4;
    return readAll(fd_, out, rowBytes, strip.spillOffset + int64_t(row) * int64_t(rowBytes));
}

}  // namespace tarnix::stitch
