#include "stitch/streaming_png_writer.h"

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

#include "stitch/checked_math.h"
#include "stitch/mapped_scratch.h"

namespace tarnix::stitch {

namespace {

using E = ScrollCaptureBridgeError;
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
    uLong crc = crc32(0L, reinterpret_cast<const Bytef*>(type), 4);
    if (length) crc = crc32(crc, data, *counted);
    uint8_t trailer[4];
    putBE32(trailer, uint32_t(crc));
    return std::fwrite(header, 1, 8, file) == 8 &&
           (length == 0 || std::fwrite(data, 1, length, file) == length) &&
           std::fwrite(trailer, 1, 4, file) == 4;
}

void unpremultiply(const uint8_t* bgra, uint8_t* rgba, int32_t width) {
    for (int32_t x = 0; x < width; ++x) {
        const uint8_t* s = bgra + size_t(x) * 4;
        uint8_t* d = rgba + size_t(x) * 4;
        unsigned a = s[3];
        if (a == 255) {
            d[0] = s[2], d[1] = s[1], d[2] = s[0];
        } else if (a == 0) {
            d[0] = d[1] = d[2] = 0;
        } else {
            auto un = [a](unsigned c) { return uint8_t(std::min(255u, (c * 255 + a / 2) / a)); };
            d[0] = un(s[2]), d[1] = un(s[1]), d[2] = un(s[0]);
        }
        d[3] = uint8_t(a);
    }
}

uint8_t paeth(int a, int b, int c) {
    int p = a + b - c;
    int pa = std::abs(p - a), pb = std::abs(p - b), pc = std::abs(p - c);
    if (pa <= pb && pa <= pc) return uint8_t(a);
    if (pb <= pc) return uint8_t(b);
    return uint8_t(c);
}

// Fills the five filtered candidates (each with its type byte first) and returns the chosen one.
const std::vector<uint8_t>& chooseFilter(const uint8_t* row, const uint8_t* previous, size_t n,
                                         std::array<std::vector<uint8_t>, 5>& lines) {
    for (int f = 0; f < 5; ++f) lines[size_t(f)][0] = uint8_t(f);
    std::array<uint64_t, 5> cost{};
    for (size_t i = 0; i < n; ++i) {
        int x = row[i];
        int a = i >= 4 ? row[i - 4] : 0;
        int b = previous ? previous[i] : 0;
        int c = (previous && i >= 4) ? previous[i - 4] : 0;
        uint8_t v[5] = {uint8_t(x), uint8_t(x - a), uint8_t(x - b), uint8_t(x - ((a + b) >> 1)),
                        uint8_t(x - paeth(a, b, c))};
        for (size_t f = 0; f < 5; ++f) {
            lines[f][i + 1] = v[f];
            cost[f] += uint64_t(std::abs(int(int8_t(v[f]))));
        }
    }
    size_t best = 0;
    for (size_t f = 1; f < 5; ++f) {
        if (cost[f] < cost[best]) best = f;
    }
    return lines[best];
}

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

class Encoder {
  public:
    Encoder(FILE* file, PNGExportCancellation cancel) : file_(file), cancel_(cancel), out_(kDeflateBuffer) {}
    ~Encoder() {
        if (initialised_) deflateEnd(&stream_);
    }
    bool init() {
        std::memset(&stream_, 0, sizeof stream_);
        initialised_ = deflateInit(&stream_, Z_DEFAULT_COMPRESSION) == Z_OK;
        return initialised_;
    }
    // Returns false on a deflate error, a failed write or a cancel request.
    bool feed(const uint8_t* data, size_t length, int flush) {
        auto counted = checkedCast<uInt>(length);
        if (!counted) return false;
        stream_.next_in = const_cast<Bytef*>(data);
        stream_.avail_in = *counted;
        for (;;) {
            if (cancelled()) return false;
            stream_.next_out = out_.data();
            stream_.avail_out = uInt(out_.size());
            int rc = deflate(&stream_, flush);
            if (rc == Z_STREAM_ERROR) return false;
            size_t produced = out_.size() - stream_.avail_out;
            if (produced && !writeChunk(file_, "IDAT", out_.data(), produced)) return false;
            if (flush == Z_FINISH) {
                if (rc == Z_STREAM_END) return true;
                if (rc != Z_OK && rc != Z_BUF_ERROR) return false;
            } else if (stream_.avail_in == 0 && stream_.avail_out != 0) {
                return true;
            }
        }
    }
    bool cancelled() const { return cancel_.requested(); }

  private:
    FILE* file_;
    PNGExportCancellation cancel_;
    std::vector<uint8_t> out_;
    z_stream stream_{};
    bool initialised_ = false;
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

std::expected<void, E> compose(const ScrollStitchSession& session, const MappedScratch& scratch,
                               int32_t width, int32_t height, PNGExportCancellation cancel,
                               ProgressReporter& progress) {
    const size_t rowBytes = size_t(width) * 4;
    bool ok = session.produceRows(true, [&](const uint8_t* row, size_t n, int32_t index, int32_t total) {
        if (cancel.requested() || n != rowBytes || total != height) return false;
        std::memcpy(scratch.data() + size_t(total - 1 - index) * rowBytes, row, n);
        progress.report(std::min<int64_t>(30, int64_t(std::floor(double(index + 1) / double(total) * 30.0))));
        return true;
    });
    if (cancel.requested()) return std::unexpected(E::pngExportCancelled);
    if (!ok) return std::unexpected(E::stitchedImageComposition);
    return {};
}

std::expected<void, E> encodeRows(FILE* file, const MappedScratch& scratch, int32_t width, int32_t height,
                                  PNGExportCancellation cancel, ProgressReporter& progress) {
    if (auto header = writeHeader(file, width, height); !header) return header;
    Encoder encoder(file, cancel);
    if (!encoder.init()) return std::unexpected(E::pngCompressionInit);
    const size_t n = size_t(width) * 4;
    std::vector<uint8_t> current(n), previous(n);
    std::array<std::vector<uint8_t>, 5> lines;
    for (auto& line : lines) line.resize(n + 1);
    for (int32_t y = 0; y < height; ++y) {
        if (encoder.cancelled()) return std::unexpected(E::pngExportCancelled);
        unpremultiply(scratch.data() + size_t(y) * n, current.data(), width);
        const auto& chosen = chooseFilter(current.data(), y > 0 ? previous.data() : nullptr, n, lines);
        if (!encoder.feed(chosen.data(), chosen.size(), Z_NO_FLUSH)) {
            return std::unexpected(encoder.cancelled() ? E::pngExportCancelled : E::pngEncoding);
        }
        std::swap(current, previous);
        progress.report(std::min<int64_t>(int64_t(std::floor(double(y + 1) / double(height) * 168.0)), 168) +
                        30);
    }
    if (!encoder.feed(nullptr, 0, Z_FINISH)) {
        return std::unexpected(encoder.cancelled() ? E::pngExportCancelled : E::pngFinish);
    }
    if (!writeChunk(file, "IEND", nullptr, 0)) return std::unexpected(E::pngFinish);
    return {};
}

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
    std::string name = destinationName;
    if (fixed + name.size() > kNameLimit) {
        size_t keep = kNameLimit > fixed ? kNameLimit - fixed : 0;
        // Never cut inside a UTF-8 sequence: back up over continuation bytes.
        while (keep > 0 && (uint8_t(name[keep]) & 0xC0) == 0x80) --keep;
        name.resize(keep);
    }
    return "." + name + "." + uuid + ".part";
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
    bool publishAs(const std::filesystem::path& destination) {
        published_ = std::rename(path_.c_str(), destination.c_str()) == 0;
        return published_;
    }

  private:
    std::filesystem::path path_;
    std::unique_ptr<FILE, FileCloser> file_;
    bool published_ = false;
};

std::expected<void, E> failure(E error, const StreamingPNGRequest& request, int systemError) {
    if (request.systemError) *request.systemError = systemError;
    return std::unexpected(error);
}

}  // namespace

std::expected<void, ScrollCaptureBridgeError> encodeStreamingPNG(const ScrollStitchSession& session,
                                                                 const StreamingPNGRequest& request) {
    const PNGExportCancellation cancel = request.cancellation;
    if (request.systemError) *request.systemError = 0;
    PartFile part(request.destination.parent_path() /
                  partFileName(request.destination.filename().string(), makeUUIDString()));
    if (!part.open()) return failure(E::temporaryPNGStorageCreation, request, errno);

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
    if (auto encoded = encodeRows(part.get(), *scratch, width, height, cancel, progress); !encoded) {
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
