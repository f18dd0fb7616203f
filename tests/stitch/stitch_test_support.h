#pragma once
// Synthetic documents for stitching tests: a tall picture with text-like content that does
// not repeat, cut into frames at known scroll offsets. The stitched picture must equal the
// span of the document that was scrolled through.

#include <cstdint>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <random>
#include <string>
#include <vector>

#include "stitch/scroll_stitch_session.h"
#include "stitch/stitch_records.h"

namespace tarnix::stitch::testing {

// A document in picture order (row 0 at the top), BGRA premultiplied, opaque.
struct Document {
    int32_t width = 0;
    int32_t height = 0;
    std::vector<uint8_t> pixels;

    uint8_t* row(int32_t y) { return pixels.data() + size_t(y) * size_t(width) * 4; }
    const uint8_t* row(int32_t y) const { return pixels.data() + size_t(y) * size_t(width) * 4; }
    void fillRows(int32_t y0, int32_t y1, uint8_t b, uint8_t g, uint8_t r) {
        for (int32_t y = y0; y < y1; ++y) {
            for (int32_t x = 0; x < width; ++x) {
                uint8_t* p = row(y) + size_t(x) * 4;
                p[0] = b, p[1] = g, p[2] = r, p[3] = 255;
            }
        }
    }
};

// White page with lines of dark "words" of random widths, varied spacing and a few coloured
// blocks, so that no two offsets look alike.
inline Document makeTextDocument(int32_t width, int32_t height, uint32_t seed = 7, bool noisyPaper = false) {
    Document doc{width, height, std::vector<uint8_t>(size_t(width) * size_t(height) * 4)};
    doc.fillRows(0, height, 255, 255, 255);
    if (noisyPaper) {
        // Paper with a faint grain, so that no two rows of the page are alike.
        std::mt19937 grain(seed * 31 + 1);
        for (auto it = doc.pixels.begin(); it != doc.pixels.end(); it += 4) {
            uint8_t v = uint8_t(200 + grain() % 40);
            it[0] = v, it[1] = v, it[2] = uint8_t(v - 10);
        }
    }
    std::mt19937 rng(seed);
    int32_t y = 4;
    while (y < height) {
        int32_t lineHeight = 8 + int32_t(rng() % 9);
        int32_t x = 6 + int32_t(rng() % 30);
        uint8_t ink = uint8_t(rng() % 80);
        while (x < width - 10) {
            int32_t word = 6 + int32_t(rng() % 40);
            for (int32_t yy = y; yy < std::min(height, y + lineHeight); ++yy) {
                for (int32_t xx = x; xx < std::min(width, x + word); ++xx) {
                    if (((xx * 7 + yy * 13 + int32_t(seed)) % 5) == 0) continue;  // glyph texture
                    uint8_t* p = doc.row(yy) + size_t(xx) * 4;
                    p[0] = ink, p[1] = uint8_t(ink + (yy % 7) * 3), p[2] = uint8_t(ink / 2 + (xx % 11) * 4);
                }
            }
            x += word + 4 + int32_t(rng() % 10);
        }
        y += lineHeight + 4 + int32_t(rng() % 14);
    }
    return doc;
}

// The frame showing document rows [top, top + height), stored bottom row first.
inline SharedFrame cutFrame(const Document& doc, int32_t top, int32_t height) {
    auto frame = std::make_shared<ScrollFrame>(*ScrollFrame::make(doc.width, height));
    for (int32_t r = 0; r < height; ++r) {
        std::memcpy(frame->mutableRow(r), doc.row(top + height - 1 - r), size_t(doc.width) * 4);
    }
    return frame;
}

// The final picture, top row first, as copyFinalPixels composes it.
inline std::vector<uint8_t> finalPixels(const ScrollStitchSession& session) {
    int64_t bpr = int64_t(session.outputWidth()) * 4;
    std::vector<uint8_t> out(size_t(bpr) * size_t(session.outputHeight(true)));
    if (!session.copyFinalPixels(out.data(), out.size(), bpr, true, true)) out.clear();
    return out;
}

// Document rows [top, bottom) restricted to columns [left, left + width), top row first.
inline std::vector<uint8_t> documentSpan(const Document& doc, int32_t top, int32_t bottom, int32_t left = 0,
                                         int32_t width = -1) {
    if (width < 0) width = doc.width - left;
    std::vector<uint8_t> out;
    for (int32_t y = top; y < bottom; ++y) {
        const uint8_t* p = doc.row(y) + size_t(left) * 4;
        out.insert(out.end(), p, p + size_t(width) * 4);
    }
    return out;
}

inline std::filesystem::path testTemporaryDirectory() {
    const char* out = std::getenv("TARNIX_TEST_OUTPUT");
    std::filesystem::path dir =
        out ? std::filesystem::path(out) / "stitch-tmp" : std::filesystem::temp_directory_path();
    std::filesystem::create_directories(dir);
    return dir;
}

inline ScrollStitchConfiguration defaultConfiguration(uint64_t budget = 512ull << 20) {
    ScrollStitchConfiguration c;
    c.maximumAcceptedBytes = budget;
    return c;
}

}  // namespace tarnix::stitch::testing
