#pragma once
// PNG image data in independent bands: each band of rows is unpremultiplied (and, for an
// opaque picture, stripped of its alpha), filtered (the filter chosen per row) and deflated on its own into a
// raw deflate piece that ends on a byte boundary, so that pieces made on different threads, concatenated in
// order between a zlib header and the Adler-32 of the whole filtered data, form one valid zlib stream. A
// band's compressor is primed with the filtered data just before the band, so the pieces compress almost as
// well as one stream.

#include <array>
#include <cstddef>
#include <cstdint>
#include <functional>
#include <vector>

namespace tarnix::png {

// The order of a source pixel's four bytes; both premultiplied.
enum class PixelOrder { bgra, rgba };

// The composed picture: top row first, `rowBytes` apart (0: width x 4). An opaque picture is
// written as 8-bit RGB (its alpha is not read), any other as 8-bit RGBA.
struct PNGPicture {
    const uint8_t* pixels = nullptr;
    int32_t width = 0;
    int32_t height = 0;
    size_t rowBytes = 0;
    PixelOrder order = PixelOrder::bgra;
    bool opaque = false;
    int level = -1;  // zlib's compression level; -1 its default
};

struct DeflatedBand {
    std::vector<uint8_t> bytes;  // raw deflate data; the last band's ends the stream
    uint32_t adler = 1;          // Adler-32 of the band's filtered data
    uint64_t filteredLength = 0;
};

// noCompressor: the compressor could not be set up; failed: it failed while compressing.
enum class BandStatus { ok, stopped, noCompressor, failed };

// Deflates rows [begin, end); `last` ends the stream. stop() is polled between rows; a true
// answer gives `stopped`.
BandStatus deflateBand(const PNGPicture& picture, int32_t begin, int32_t end, bool last,
                       const std::function<bool()>& stop, DeflatedBand& out);

// The zlib stream header that goes before the first piece (default level, 32 KiB window).
inline constexpr uint8_t kZlibHeader[2] = {0x78, 0x9c};
// The same for a given level (the header names the level's class; decoders ignore it).
std::array<uint8_t, 2> zlibHeader(int level);

// Adler-32 of two pieces joined, from each piece's own value and the second's length.
uint32_t combineAdler(uint32_t first, uint32_t second, uint64_t secondLength);

// Rows per band: a fixed share of the picture's bytes, so the file does not depend on how
// many threads wrote it.
int32_t rowsPerBand(int32_t width);

}  // namespace tarnix::png
