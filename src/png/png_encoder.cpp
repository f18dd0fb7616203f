/*
 * Cuts a picture into bands of rows, deflates them on several threads and joins the pieces into
 * one PNG held in a string. The workers draw band indexes from a shared atomic counter, and each
 * fills only the slots whose indexes it drew, in a vector sized beforehand, so no lock is needed.
 * Assembly begins after the threads are joined. It gives up if a band did not succeed, and
 * otherwise writes the chunks in row order, whatever order they were finished in.
 */
#include "png/png_encoder.h"

#include <zlib.h>

#include <atomic>
#include <cstring>
#include <system_error>
#include <thread>
#include <vector>

namespace tarnix::png {

namespace {

void putBigEndian32(uint8_t* p, uint32_t v) {
    p[0] = uint8_t(v >> 24), p[1] = uint8_t(v >> 16), p[2] = uint8_t(v >> 8), p[3] = uint8_t(v);
}

// A PNG chunk's CRC covers its type and data but not its length, so the type's CRC is the starting
// value for the data's.
uint32_t chunkCrc(const char type[4], const uint8_t* data, size_t length) {
    const uLong crc = crc32(0L, reinterpret_cast<const Bytef*>(type), 4);
    // zlib answers 0 for no buffer, whatever the CRC so far.
    return length == 0 ? uint32_t(crc) : uint32_t(crc32_z(crc, data, length));
}

// Takes the CRC ready-made, so that assembly does not run over the band data a second time.
void appendChunk(std::string& out, const char type[4], const uint8_t* data, size_t length, uint32_t crc) {
    uint8_t header[8], trailer[4];
    putBigEndian32(header, uint32_t(length));
    std::memcpy(header + 4, type, 4);
    putBigEndian32(trailer, crc);
    out.append(reinterpret_cast<const char*>(header), 8);
    out.append(reinterpret_cast<const char*>(data), length);
    out.append(reinterpret_cast<const char*>(trailer), 4);
}

void appendChunk(std::string& out, const char type[4], const uint8_t* data, size_t length) {
    appendChunk(out, type, data, length, chunkCrc(type, data, length));
}

struct Band {
    DeflatedBand piece;
    // Stays `failed` until deflateBand answers, so a slot that was not filled makes the whole
    // encode return none.
    BandStatus status = BandStatus::failed;
    uint32_t crc = 0;
};

// Runs work() on the calling thread and up to `extra` more; a thread that cannot be started
// leaves its share to the others.
template <typename Work>
void onThreads(unsigned extra, Work work) {
    std::vector<std::thread> threads;
    threads.reserve(extra);
    for (unsigned i = 0; i < extra; ++i) {
        try {
            threads.emplace_back(work);
        } catch (const std::system_error&) {
            break;
        }
    }
    work();
    // work() returns here once the counter has run out, but other threads may still be deflating.
    // They use the caller's locals by reference, so they must end before it goes on.
    for (std::thread& t : threads) t.join();
}

}  // namespace

std::optional<std::string> encodePNGInMemory(const PNGPicture& picture, unsigned workers) {
    if (!picture.pixels || picture.width <= 0 || picture.height <= 0) return std::nullopt;
    // A PNG's scanline (filter byte and RGBA samples) must fit the format's 31-bit sizes.
    if (size_t(picture.width) * 4 + 1 > 0x7fffffffu) return std::nullopt;
    const int32_t bandRows = rowsPerBand(picture.width);
    // Rounds up: 100 rows in bands of 30 give (100 + 29) / 30 = 4 bands, the last of 10 rows.
    const size_t bands = (size_t(picture.height) + size_t(bandRows) - 1) / size_t(bandRows);
    std::vector<Band> done(bands);
    std::atomic<size_t> next{0};
    const std::function<bool()> never = [] { return false; };
    auto deflateBands = [&] {
        for (size_t i = next++; i < bands; i = next++) {
            const int32_t begin = int32_t(i * size_t(bandRows));
            const int32_t end = std::min(picture.height, begin + bandRows);
            Band& band = done[i];
            band.status = deflateBand(picture, begin, end, i + 1 == bands, never, band.piece);
            if (band.status == BandStatus::ok)
                band.crc = chunkCrc("IDAT", band.piece.bytes.data(), band.piece.bytes.size());
        }
    };
    if (workers == 0) workers = std::max(1u, std::thread::hardware_concurrency());
    // Both numbers are at least 1 here, so the subtraction cannot wrap. 8 workers and 3 bands
    // start 2 extra threads.
    onThreads(unsigned(std::min<size_t>(workers, bands)) - 1, deflateBands);

    static const uint8_t signature[8] = {0x89, 'P', 'N', 'G', '\r', '\n', 0x1a, '\n'};
    // Signature 8, IHDR 12 + 13, zlib header 12 + 2, Adler-32 12 + 4, IEND 12: 75 bytes besides
    // the bands.
    size_t total = 8 + 25 + 12 + 2 + 12 + 4 + 12;
    for (const Band& band : done) {
        if (band.status != BandStatus::ok) return std::nullopt;
        total += band.piece.bytes.size() + 12;
    }
    std::string out;
    out.reserve(total);
    out.append(reinterpret_cast<const char*>(signature), 8);
    uint8_t header[13];
    putBigEndian32(header, uint32_t(picture.width));
    putBigEndian32(header + 4, uint32_t(picture.height));
    header[8] = 8;                             // bits per sample
    header[9] = picture.opaque ? 2 : 6;        // RGB or RGBA
    header[10] = header[11] = header[12] = 0;  // deflate, adaptive filters, no interlace
    appendChunk(out, "IHDR", header, sizeof header);
    const std::array<uint8_t, 2> zlib = zlibHeader(picture.level);
    appendChunk(out, "IDAT", zlib.data(), zlib.size());
    // 1 is the Adler-32 of no data. The bands must be joined in row order, since the sum depends
    // on it.
    uint32_t adler = 1;
    for (const Band& band : done) {
        appendChunk(out, "IDAT", band.piece.bytes.data(), band.piece.bytes.size(), band.crc);
        adler = combineAdler(adler, band.piece.adler, band.piece.filteredLength);
    }
    uint8_t trailer[4];
    putBigEndian32(trailer, adler);
    appendChunk(out, "IDAT", trailer, 4);
    appendChunk(out, "IEND", nullptr, 0);
    return out;
}

}  // namespace tarnix::png
