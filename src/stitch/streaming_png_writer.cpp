/*
 * Encodes a stitch session's picture into a PNG file in two passes. encodeStreamingPNG opens a
 * part file, has compose copy the session's rows into a scratch mapping, then has encodeRows
 * compress bands of that mapping and write the chunks. Several threads compress the bands in no
 * fixed order, but the calling thread writes them and combines their checksums in picture order.
 * One cancellation and one ProgressReporter run through both passes. The part file has to be
 * flushed and closed before it is renamed, and PartFile removes it when that rename does not
 * succeed.
 */
#include "stitch/streaming_png_writer.h"

#include <sys/mman.h>
#include <unistd.h>
#include <zlib.h>

#include <array>
#include <cerrno>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <memory>
#include <random>
#include <vector>

#include "png/png_bands.h"
#include "stitch/checked_math.h"
#include "stitch/mapped_scratch.h"
#include "stitch/parallel_for.h"

namespace tarnix::stitch {

namespace {

using E = ScrollCaptureBridgeError;
using png::BandStatus;
using png::DeflatedBand;
using png::PNGPicture;
constexpr size_t kDeflateBuffer = 262144;
constexpr size_t kNameLimit = 255;

void putBE32(uint8_t* p, uint32_t v) {
    p[0] = uint8_t(v >> 24), p[1] = uint8_t(v >> 16), p[2] = uint8_t(v >> 8), p[3] = uint8_t(v);
}

bool writeChunk(FILE* file, const char type[4], const uint8_t* data, size_t length) {
    if (length > 0x7fffffffu) return false;
    uint8_t header[8];
    putBE32(header, uint32_t(length));
    std::memcpy(header + 4, type, 4);
    auto counted = checkedCast<uInt>(length);
    if (!counted) return false;
    // The CRC covers the type and the data but not the length. The data step is skipped for an
    // empty chunk because crc32 given a null pointer returns its starting value, which would lose
    // the CRC of the type; IEND passes null.
    uLong crc = crc32(0L, reinterpret_cast<const Bytef*>(type), 4);
    if (length) crc = crc32(crc, data, *counted);
    uint8_t trailer[4];
    putBE32(trailer, uint32_t(crc));
    return std::fwrite(header, 1, 8, file) == 8 &&
           (length == 0 || std::fwrite(data, 1, length, file) == length) &&
           std::fwrite(trailer, 1, 4, file) == 4;
}

// Progress counts in steps of 1/200: composing uses steps up to 30 (0.15) and encoding 30 to 198
// (0.99). report drops a step that is not above the last one, so the callback sees no repeats or
// decreases from it. The function is held by reference and has to outlive the reporter.
class ProgressReporter {
  public:
    explicit ProgressReporter(const std::function<void(double)>& block)
        : block_(block), last_(block ? 0 : -1) {
        if (block_) block_(0.0);
    }
    void report(int64_t step) {
        if (!block_ || step <= last_) return;
        last_ = step;
        block_(double(step) / 200.0);
    }
    void reportValue(double v) {
        if (block_) block_(v);
    }

  private:
    const std::function<void(double)>& block_;
    int64_t last_;
};

struct FileCloser {
    void operator()(FILE* f) const {
        if (f) std::fclose(f);
    }
};

// Writes compressed data as IDAT chunks of kDeflateBuffer bytes (the last one shorter).
class ChunkWriter {
  public:
    explicit ChunkWriter(FILE* file) : file_(file) { buffer_.reserve(kDeflateBuffer); }
    // Between calls the buffer holds fewer than kDeflateBuffer bytes, so take is above zero and
    // the loop advances. With 262000 bytes waiting, an append of 1000 takes 144, writes a full
    // chunk and leaves 856 in the buffer.
    bool append(const uint8_t* data, size_t length) {
        while (length > 0) {
            const size_t take = std::min(length, kDeflateBuffer - buffer_.size());
            buffer_.insert(buffer_.end(), data, data + take);
            data += take, length -= take;
            if (buffer_.size() == kDeflateBuffer && !flush()) return false;
        }
        return true;
    }
    bool flush() {
        const bool ok = buffer_.empty() || writeChunk(file_, "IDAT", buffer_.data(), buffer_.size());
        buffer_.clear();
        return ok;
    }

  private:
    FILE* file_;
    std::vector<uint8_t> buffer_;
};

std::expected<void, E> writeHeader(FILE* file, int32_t width, int32_t height) {
    static const uint8_t signature[8] = {0x89, 'P', 'N', 'G', '\r', '\n', 0x1a, '\n'};
    uint8_t ihdr[13];
    putBE32(ihdr, uint32_t(width));
    putBE32(ihdr + 4, uint32_t(height));
    ihdr[8] = 8, ihdr[9] = 6, ihdr[10] = 0, ihdr[11] = 0, ihdr[12] = 0;
    if (std::fwrite(signature, 1, 8, file) != 8 || !writeChunk(file, "IHDR", ihdr, 13)) {
        return std::unexpected(E::pngHeaderWrite);
    }
    return {};
}

// Maps every page of the scratch in one call: taking a fault on each page as the rows are
// copied in costs more than composing them. Older kernels without it fault page by page.
void prefault(const MappedScratch& scratch) {
#ifdef MADV_POPULATE_WRITE
    ::madvise(scratch.data(), scratch.length(), MADV_POPULATE_WRITE);
#else
    (void)scratch;
#endif
}

std::expected<void, E> compose(const ScrollStitchSession& session, const MappedScratch& scratch,
                               int32_t width, int32_t height, PNGExportCancellation cancel,
                               ProgressReporter& progress) {
    const size_t rowBytes = size_t(width) * 4;
    prefault(scratch);
    bool ok = session.produceRows(true, [&](const uint8_t* row, size_t n, int32_t index, int32_t total) {
        if (cancel.requested() || n != rowBytes || total != height) return false;
        // The session's row 0 becomes the last PNG row: with 100 rows, index 0 lands at row 99 and
        // index 99 at row 0. The tests above tie the row length and the offset to the size the
        // mapping was made with.
        std::memcpy(scratch.data() + size_t(total - 1 - index) * rowBytes, row, n);
        progress.report(std::min<int64_t>(30, int64_t(std::floor(double(index + 1) / double(total) * 30.0))));
        return true;
    });
    // Tested before ok: the callback also returns false for a cancel, which would otherwise be
    // reported as a composition failure.
    if (cancel.requested()) return std::unexpected(E::pngExportCancelled);
    if (!ok) return std::unexpected(E::stitchedImageComposition);
    return {};
}

// One round of bands [first, first + count), deflated in parallel: each worker takes the next
// band not yet taken, so a slow band does not hold the others back.
struct BandRound {
    const PNGPicture& picture;
    int32_t bandRows;
    int64_t bands;
    std::vector<DeflatedBand> pieces;
    std::vector<BandStatus> status;

    int32_t begin(int64_t band) const { return int32_t(band * bandRows); }
    // The last band takes what remains: 1000 rows in bands of 300 make 4 bands, and band 3 covers
    // rows 900 to 999. The product is formed in 64 bits because it can pass the height before the
    // clamp.
    int32_t end(int64_t band) const {
        return int32_t(std::min<int64_t>(picture.height, (band + 1) * bandRows));
    }
    void run(const Parallelism& parallelism, int64_t first, size_t count, PNGExportCancellation cancel) {
        const std::function<bool()> stop = [cancel] { return cancel.requested(); };
        // next++ hands out an index once, so two workers do not write the same slot and the slots
        // need no lock. The counter lives in this call's frame and is captured by reference, so
        // the workers have to be finished when parallelFor returns.
        std::atomic<size_t> next{0};
        parallelFor(parallelism, std::min<size_t>(count, parallelism.available()), 0, [&](size_t, size_t) {
            for (size_t i = next++; i < count; i = next++) {
                const int64_t band = first + int64_t(i);
                // The bands form one deflate stream, so the last one has to end it and the others
                // have to leave it open for the piece that follows.
                status[i] =
                    png::deflateBand(picture, begin(band), end(band), band + 1 == bands, stop, pieces[i]);
            }
        });
    }
};

// The image data: a zlib header, the bands' pieces in order, the Adler-32 of all filtered rows.
std::expected<void, E> writeImageData(FILE* file, const PNGPicture& picture, unsigned workers,
                                      PNGExportCancellation cancel, ProgressReporter& progress) {
    const Parallelism parallelism{workers, {}};
    // A few bands per worker in each round: the compressed bands wait in memory until the
    // round is written out in order.
    const size_t perRound = size_t(parallelism.available()) * 4;
    const int32_t bandRows = png::rowsPerBand(picture.width);
    BandRound round{picture, bandRows, (int64_t(picture.height) + bandRows - 1) / bandRows,
                    std::vector<DeflatedBand>(perRound), std::vector<BandStatus>(perRound)};
    ChunkWriter chunks(file);
    if (!chunks.append(png::kZlibHeader, sizeof png::kZlibHeader)) return std::unexpected(E::pngEncoding);
    // 1 is the Adler-32 of no data. Combining depends on the order of the inputs, so it happens
    // here in band order and not in the workers.
    uint32_t adler = 1;
    for (int64_t first = 0; first < round.bands; first += int64_t(perRound)) {
        // The last round can be shorter: 18 bands at 16 a round leave count at 2, and the slots
        // beyond it still hold the previous round's results and are not read.
        const size_t count = size_t(std::min<int64_t>(int64_t(perRound), round.bands - first));
        round.run(parallelism, first, count, cancel);
        for (size_t i = 0; i < count; ++i) {
            if (cancel.requested() || round.status[i] == BandStatus::stopped) {
                return std::unexpected(E::pngExportCancelled);
            }
            const DeflatedBand& piece = round.pieces[i];
            if (round.status[i] == BandStatus::noCompressor) return std::unexpected(E::pngCompressionInit);
            if (round.status[i] != BandStatus::ok || !chunks.append(piece.bytes.data(), piece.bytes.size())) {
                return std::unexpected(E::pngEncoding);
            }
            adler = png::combineAdler(adler, piece.adler, piece.filteredLength);
            // Progress follows the rows written, not those compressed. At row 500 of 1000, 0.5 *
            // 168 + 30 is step 114, reported as 0.57.
            const double done = double(round.end(first + int64_t(i))) / double(picture.height);
            progress.report(std::min<int64_t>(int64_t(std::floor(done * 168.0)), 168) + 30);
        }
    }
    uint8_t trailer[4];
    putBE32(trailer, adler);
    // The checksum closes the zlib stream, so it follows the last band inside the IDAT data. The
    // flush writes the final short chunk, which would otherwise stay in the buffer.
    if (!chunks.append(trailer, 4) || !chunks.flush()) return std::unexpected(E::pngFinish);
    return {};
}

std::expected<void, E> encodeRows(FILE* file, const MappedScratch& scratch, int32_t width, int32_t height,
                                  unsigned workers, PNGExportCancellation cancel,
                                  ProgressReporter& progress) {
    if (auto header = writeHeader(file, width, height); !header) return header;
    const PNGPicture picture{scratch.data(), width, height};
    if (auto data = writeImageData(file, picture, workers, cancel, progress); !data) return data;
    if (!writeChunk(file, "IEND", nullptr, 0)) return std::unexpected(E::pngFinish);
    return {};
}

// fflush hands stdio's buffer to the kernel; without it fsync would miss those bytes. fclose
// stands on the left of && so that the file is closed even after an earlier failure.
bool finishFile(FILE* file) {
    bool ok = std::fflush(file) == 0 && ::fsync(fileno(file)) == 0;
    return std::fclose(file) == 0 && ok;
}

}  // namespace

std::string makeUUIDString() {
    std::random_device device;
    std::array<uint8_t, 16> b{};
    for (size_t i = 0; i < b.size(); i += 4) {
        uint32_t v = device();
        std::memcpy(&b[i], &v, 4);
    }
    b[6] = uint8_t((b[6] & 0x0f) | 0x40);
    b[8] = uint8_t((b[8] & 0x3f) | 0x80);
    char text[37];
    std::snprintf(text, sizeof text, "%02X%02X%02X%02X-%02X%02X-%02X%02X-%02X%02X-%02X%02X%02X%02X%02X%02X",
                  b[0], b[1], b[2], b[3], b[4], b[5], b[6], b[7], b[8], b[9], b[10], b[11], b[12], b[13],
                  b[14], b[15]);
    return text;
}

std::string partFileName(const std::string& destinationName, const std::string& uuid) {
    const size_t fixed = 1 + 1 + uuid.size() + 5;  // ".", ".", uuid, ".part"
    // With a 36-character UUID, fixed is 43 and room 212. A 300-byte name ending in .png keeps up
    // to 208 bytes of its stem, and 1 + 208 + 4 + 1 + 36 + 5 gives exactly 255.
    const size_t room = kNameLimit > fixed ? kNameLimit - fixed : 0;
    if (destinationName.size() <= room) return "." + destinationName + "." + uuid + ".part";
    // The stem is shortened and the extension kept: the clean-up of part files a killed write
    // left behind knows them by ".<name>.png.<uuid>.part".
    const size_t dot = destinationName.rfind('.');
    const bool keepsExtension = dot != std::string::npos && dot > 0 && destinationName.size() - dot < room;
    const std::string extension = keepsExtension ? destinationName.substr(dot) : std::string();
    std::string stem = keepsExtension ? destinationName.substr(0, dot) : destinationName;
    // The name is longer than room here, so keep lies below the stem's length and stem[keep], the
    // first byte dropped, can be read.
    size_t keep = room - extension.size();
    // Never cut inside a UTF-8 sequence: back up over continuation bytes.
    while (keep > 0 && (uint8_t(stem[keep]) & 0xC0) == 0x80) --keep;
    stem.resize(keep);
    return "." + stem + extension + "." + uuid + ".part";
}

namespace {

// The hidden part file beside the destination: removed when the export leaves by any way but
// publishing it, a thrown exception included.
class PartFile {
  public:
    explicit PartFile(std::filesystem::path path) : path_(std::move(path)) {}
    PartFile(const PartFile&) = delete;
    PartFile& operator=(const PartFile&) = delete;
    ~PartFile() {
        if (published_) return;
        file_.reset();
        std::error_code ignored;
        std::filesystem::remove(path_, ignored);
    }
    bool open() {
        file_.reset(std::fopen(path_.c_str(), "wbx"));
        return file_ != nullptr;
    }
    FILE* get() const { return file_.get(); }
    bool finish() { return finishFile(file_.release()); }
    // Has to follow finish, so that the bytes are on disk before the destination name points at
    // them. When rename fails, published_ stays false and the destructor removes the part file.
    bool publishAs(const std::filesystem::path& destination) {
        published_ = std::rename(path_.c_str(), destination.c_str()) == 0;
        return published_;
    }

  private:
    std::filesystem::path path_;
    std::unique_ptr<FILE, FileCloser> file_;
    bool published_ = false;
};

// systemError arrives as an argument, so errno is read before PartFile's destructor can change it.
std::expected<void, E> failure(E error, const StreamingPNGRequest& request, int systemError) {
    if (request.systemError) *request.systemError = systemError;
    return std::unexpected(error);
}

}  // namespace

std::expected<void, ScrollCaptureBridgeError> encodeStreamingPNG(const ScrollStitchSession& session,
                                                                 const StreamingPNGRequest& request) {
    return encodeStreamingPNG(session, request, 0);
}

std::expected<void, ScrollCaptureBridgeError> encodeStreamingPNG(const ScrollStitchSession& session,
                                                                 const StreamingPNGRequest& request,
                                                                 unsigned workers) {
    const PNGExportCancellation cancel = request.cancellation;
    if (request.systemError) *request.systemError = 0;
    // The part file shares the destination's directory because rename cannot move a file between
    // file systems. Opening it before composing also makes an unwritable directory fail early.
    PartFile part(request.destination.parent_path() /
                  partFileName(request.destination.filename().string(), makeUUIDString()));
    if (!part.open()) return failure(E::temporaryPNGStorageCreation, request, errno);

    // outputHeight and produceRows have to be given the same flag, since compose refuses rows
    // whose total differs from height.
    const int32_t width = session.outputWidth(), height = session.outputHeight(true);
    if (width < 1 || height < 1) return failure(E::noStitchedImage, request, 0);
    auto bytes = pixelBytes(width, height);
    if (!bytes) return failure(E::temporaryStorageCreation, request, 0);
    auto scratch = MappedScratch::create(request.temporaryDirectory, "tarnix-scroll-png-", uint64_t(*bytes));
    if (!scratch) {
        const E error = scratch.error() == MappedScratch::Failure::full ? E::temporaryStorageFull
                                                                        : E::temporaryStorageCreation;
        return failure(error, request, errno);
    }

    ProgressReporter progress(request.progress);
    if (auto composed = compose(session, *scratch, width, height, cancel, progress); !composed) {
        return failure(composed.error(), request, 0);
    }
    scratch->flushAndAdviseSequential();
    if (auto encoded = encodeRows(part.get(), *scratch, width, height, workers, cancel, progress); !encoded) {
        return failure(encoded.error(), request, errno);
    }
    if (!part.finish()) return failure(E::pngFinish, request, errno);
    progress.reportValue(0.99);
    if (cancel.requested()) return failure(E::pngExportCancelled, request, 0);
    // rename replaces an existing destination atomically; from here on the export is done.
    if (!part.publishAs(request.destination)) return failure(E::pngPublish, request, errno);
    progress.reportValue(1.0);
    return {};
}

}  // namespace tarnix::stitch
