/*
 * Finds vertical columns of ink, cuts each into characters and copies these into a strip of square
 * cells. sampledBitmap estimates the background from the image border; that colour decides what
 * counts as ink and later fills the strips. markedRuns then works twice: on the columns of the
 * whole image, and on the rows inside each column segment. verticalColumnStrips drives these steps
 * from right to left and skips a segment that gives no cells or no strip.
 */
#include "recognition/vertical_column_strips.h"

#include <algorithm>
#include <cstdlib>
#include <cstring>
#include <new>

#include "platform/core/checked_math.h"

namespace tarnix {

namespace {

// A pixel differs from the background by 32 or more on some colour channel and is more
// than a quarter opaque.
bool isInk(const uint8_t* pixel, const SampledBitmap& bitmap) {
    // Premultiplied channels shrink with alpha, so without this test a nearly transparent pixel
    // would read as almost black and count as ink on a light background.
    if (pixel[3] <= 63) return false;
    const int difference = std::max({std::abs(int(pixel[0]) - bitmap.backgroundRed),
                                     std::abs(int(pixel[1]) - bitmap.backgroundGreen),
                                     std::abs(int(pixel[2]) - bitmap.backgroundBlue)});
    return difference >= 32;
}

// Both ends are inclusive, so the length is last - first + 1.
struct Segment {
    int first = 0;
    int last = 0;
};

// Runs of marked indices: an index continues the open run when it lies at most maxStep
// after the previous marked one; runs shorter than 5 are dropped.
std::vector<Segment> markedRuns(const std::vector<bool>& marked, int maxStep) {
    std::vector<Segment> runs;
    std::optional<Segment> open;
    auto close = [&] {
        // The length spans the gaps inside the run: marks at 10 and 14 alone, joined with maxStep
        // 5, make a run of 5 and are kept.
        if (open && open->last - open->first + 1 >= 5) runs.push_back(*open);
        open.reset();
    };
    for (int i = 0; i < int(marked.size()); ++i) {
        if (!marked[size_t(i)]) continue;
        if (open && i - open->last <= maxStep) {
            open->last = i;
        } else {
            close();
            open = Segment{i, i};
        }
    }
    // No later mark ends the final run, so it has to be closed here.
    close();
    return runs;
}

std::vector<bool> inkColumns(const SampledBitmap& bitmap) {
    std::vector<int> counts(size_t(bitmap.width), 0);
    for (int y = 0; y < bitmap.height; ++y) {
        const uint8_t* row = bitmap.pixels.constRow(y);
        for (int x = 0; x < bitmap.width; ++x) {
            if (isInk(row + 4 * x, bitmap)) ++counts[size_t(x)];
        }
    }
    const int threshold = columnInkThreshold(bitmap.height);
    std::vector<bool> marked(counts.size());
    for (size_t x = 0; x < counts.size(); ++x) marked[x] = counts[x] >= threshold;
    return marked;
}

// x1 is exclusive. The threshold is 2 up to a width of 104 and 3 from 105, so wider columns need
// more ink per row.
std::vector<bool> inkRows(const SampledBitmap& bitmap, int x0, int x1) {
    const int width = x1 - x0;
    const int threshold = width < 70 ? 2 : width / 35;
    std::vector<bool> marked(size_t(bitmap.height));
    for (int y = 0; y < bitmap.height; ++y) {
        const uint8_t* row = bitmap.pixels.constRow(y);
        int count = 0;
        for (int x = x0; x < x1; ++x) {
            if (isInk(row + 4 * x, bitmap)) ++count;
        }
        marked[size_t(y)] = count >= threshold;
    }
    return marked;
}

// The character cells of one column segment, top to bottom; fewer than two characters
// give none.
std::vector<platform::PixelRect> characterCells(const SampledBitmap& bitmap, const Segment& segment,
                                                int margin) {
    // The margin widens the segment before its rows are counted, so faint stroke ends beside it
    // count too. Segment 10 to 39 with margin 3 gives x0 = 7 and x1 = 43, a width of 36.
    const int x0 = std::max(0, segment.first - margin);
    const int x1 = std::min(segment.last + 1 + margin, bitmap.width);
    // A step of 5 bridges up to four blank rows, which keeps the separate strokes of a character
    // together.
    const auto runs = markedRuns(inkRows(bitmap, x0, x1), 5);
    if (runs.size() < 2) return {};
    std::vector<platform::PixelRect> cells;
    for (const auto& run : runs) {
        // Three rows of padding, kept inside the image. Runs ending at 10 and starting at 16 give
        // cells that both contain row 13.
        const int y0 = std::max(0, run.first - 3);
        const int y1 = std::min(run.last + 1 + 3, bitmap.height);
        cells.push_back({x0, y0, x1 - x0, y1 - y0});
    }
    return cells;
}

}  // namespace

// One fourteenth of the width, held between 4 and 28; the limits meet the division at 56 and 392.
int columnGap(int width) {
    if (width >= 392) return 28;
    if (width <= 55) return 4;
    return width / 14;
}

// Ranges from 3 to 9. From a gap of 9 on, neighbouring segments stay apart after widening, since
// at least gap + 1 unmarked columns lie between them.
int columnMargin(int gap) {
    return gap < 9 ? 3 : gap / 3;
}

int columnInkThreshold(int height) {
    return height > 599 ? height / 300 : 2;
}

uint8_t medianSample(std::vector<uint8_t> values) {
    if (values.empty()) return 255;
    std::sort(values.begin(), values.end());
    return values[values.size() / 2];
}

std::optional<SampledBitmap> sampledBitmap(const platform::Image& image) {
    const int width = image.pixelWidth(), height = image.pixelHeight();
    // Must come before the sampling, which reads row height - 1 and column width - 1.
    if (image.isNull() || width <= 0 || height <= 0) return std::nullopt;
    // Keeps each edge to fewer than 160 samples: a width of 200 gives step 2 and 100 positions.
    const int sx = width < 80 ? 1 : width / 80;
    const int sy = height < 80 ? 1 : height / 80;
    std::vector<uint8_t> reds, greens, blues;
    auto sample = [&](int x, int y) {
        const uint8_t* pixel = image.constRow(y) + 4 * x;
        reds.push_back(pixel[0]);
        greens.push_back(pixel[1]);
        blues.push_back(pixel[2]);
    };
    for (int x = 0; x < width; x += sx) {
        sample(x, 0);
        sample(x, height - 1);
    }
    for (int y = 0; y < height; y += sy) {
        sample(0, y);
        sample(width - 1, y);
    }
    // Each channel's median is taken on its own. Ink touching the border does not shift it much
    // while it covers less than half of the samples.
    return SampledBitmap{width,
                         height,
                         image,
                         medianSample(std::move(reds)),
                         medianSample(std::move(greens)),
                         medianSample(std::move(blues))};
}

std::optional<platform::Image> stripImage(const SampledBitmap& bitmap,
                                          const std::vector<platform::PixelRect>& cells,
                                          BackgroundColor background, int64_t maximumPixels) {
    int largest = 0;
    for (const auto& cell : cells) largest = std::max({largest, cell.width, cell.height});
    // The 12 extra pixels leave at least 6 on every side of a cell, so the centring offsets below
    // cannot be negative.
    const int side = std::max(24, largest + 12);
    // An empty cell list gives width 0 and ends here. The size checks all run before any memory is
    // reserved.
    const auto stripWidth = platform::checkedMul<int>(int(cells.size()), side);
    if (!stripWidth || *stripWidth <= 0) return std::nullopt;
    const auto pixelCount = platform::checkedMul(*stripWidth, side);
    if (!pixelCount || *pixelCount > maximumPixels) return std::nullopt;
    const auto bytesPerRow = platform::checkedMul<int>(*stripWidth, 4);
    const auto byteCount = bytesPerRow ? platform::checkedMul<size_t>(*bytesPerRow, side) : std::nullopt;
    if (!byteCount) return std::nullopt;

    std::vector<uint8_t> bytes;
    try {
        bytes.resize(*byteCount);
    } catch (const std::bad_alloc&) {
        return std::nullopt;
    }
    for (size_t i = 0; i < bytes.size(); i += 4) {
        bytes[i] = background.red;
        bytes[i + 1] = background.green;
        bytes[i + 2] = background.blue;
        bytes[i + 3] = 255;
    }
    for (size_t i = 0; i < cells.size(); ++i) {
        const auto& cell = cells[i];
        // With side 52, a cell 35 wide at index 1 starts at 52 + 17 / 2 = 60.
        const int left = side * int(i) + (side - cell.width) / 2;
        const int top = (side - cell.height) / 2;
        for (int row = 0; row < cell.height; ++row) {
            // Cells are not checked against the bitmap here; characterCells has already clamped
            // its own, and other callers must pass rectangles inside it.
            const uint8_t* source = bitmap.pixels.constRow(cell.y + row) + 4 * size_t(cell.x);
            uint8_t* target = bytes.data() + size_t(top + row) * size_t(*bytesPerRow) + 4 * size_t(left);
            std::memcpy(target, source, 4 * size_t(cell.width));
        }
    }
    auto image = platform::Image::fromRGBA(bytes, *stripWidth, side, *bytesPerRow);
    if (!image) return std::nullopt;
    return std::move(*image);
}

std::optional<std::vector<platform::Image>> verticalColumnStrips(const platform::Image& image,
                                                                 int64_t maximumStripPixels) {
    auto bitmap = sampledBitmap(image);
    if (!bitmap) return std::nullopt;
    const int gap = columnGap(bitmap->width);
    // maxStep is the distance between two marks, so gap + 1 bridges gap unmarked columns: with gap
    // 4, columns 10 and 15 join while 16 starts a new segment.
    const auto segments = markedRuns(inkColumns(*bitmap), gap + 1);
    if (segments.empty()) return std::nullopt;
    const int margin = columnMargin(gap);
    const BackgroundColor background{bitmap->backgroundRed, bitmap->backgroundGreen, bitmap->backgroundBlue};

    std::vector<platform::Image> strips;
    for (auto segment = segments.rbegin(); segment != segments.rend(); ++segment) {
        const auto cells = characterCells(*bitmap, *segment, margin);
        if (cells.empty()) continue;
        if (auto strip = stripImage(*bitmap, cells, background, maximumStripPixels))
            strips.push_back(std::move(*strip));
    }
    if (strips.empty()) return std::nullopt;
    return strips;
}

}  // namespace tarnix
