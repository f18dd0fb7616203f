#pragma once
// The spill file: an anonymous temporary file holding every committed row once, so that a
// capture of any length keeps only a few frames in memory. Rows are full frame width x 4
// bytes; nothing is removed, only the seam refresh and the band rows shown at the growing end
// rewrite rows in place.

#include <cstdint>
#include <filesystem>
#include <optional>

#include "stitch/stitch_records.h"

namespace tarnix::stitch {

// One run of consecutive output rows in the spill file.
struct StripEntry {
    int64_t spillOffset = 0;
    int32_t rowCount = 0;
    int64_t outputStart = 0;  // relative position in the engine's row order; may be negative
};

class SpillFile {
  public:
    // Creates an unnamed file in folder (removed by the system when closed). A failure
    // leaves the file closed, so that every later write fails.
    explicit SpillFile(const std::filesystem::path& folder);
    ~SpillFile();
    SpillFile(const SpillFile&) = delete;
    SpillFile& operator=(const SpillFile&) = delete;

    bool isOpen() const { return fd_ >= 0; }
    // A write that the file system refused (a full disk); the rows of that write were never
    // placed, and the file stays usable for reading what was written before.
    bool writeFailed() const { return writeFailed_; }
    int64_t writeOffset() const { return writeOffset_; }

    std::optional<StripEntry> writeRows(const ScrollFrame& frame, int32_t firstRow, int32_t count);
    bool overwriteRows(const StripEntry& strip, int32_t rowInStrip, const ScrollFrame& frame,
                       int32_t frameRow, int32_t count);
    bool readRow(const StripEntry& strip, int32_t row, int32_t width, uint8_t* out) const;

  private:
    int fd_ = -1;
    int64_t writeOffset_ = 0;
    bool writeFailed_ = false;
};

// Opens an unnamed read-write file in folder: O_TMPFILE where the file system has it, else a
// unique name from the template prefix + "XXXXXX" that is unlinked at once. -1 on failure.
int openUnlinkedTemporaryFile(const std::filesystem::path& folder, const char* prefix);

}  // namespace tarnix::stitch
