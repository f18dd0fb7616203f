#include "recognition/text_bands.h"

#include <algorithm>
#include <cmath>
#include <cstdint>
#include <cstdlib>
#include <optional>

namespace tarnix {

namespace {

// A run of rows holding ink, and how much ink: the amount of text the band reading it gets.
struct InkRun {
    int top = 0;
    int bottom = 0;
    int64_t ink = 0;
    int height() const { return bottom - top; }
};

// The background: the median of samples along the top and bottom rows.
int bandBackground(const std::vector<uint8_t>& luminance, int width, int height) {
    std::vector<uint8_t> border;
    for (int x = 0; x < width; x += std::max(1, width / 80)) {
        border.push_back(luminance[size_t(x)]);
        border.push_back(luminance[size_t(height - 1) * size_t(width) + size_t(x)]);
    }
    std::nth_element(border.begin(), border.begin() + std::ptrdiff_t(border.size() / 2), border.end());
    return border[border.size() / 2];
}

// Rows with at least two pixels clearly apart from the background hold ink.
std::vector<InkRun> inkRuns(const std::vector<uint8_t>& luminance, int width, int height) {
    const int background = bandBackground(luminance, width, height);
    std::vector<InkRun> runs;
    std::optional<InkRun> run;
    for (int y = 0; y <= height; ++y) {
        int64_t ink = 0;
        if (y < height) {
            const uint8_t* row = luminance.data() + size_t(y) * size_t(width);
            for (int x = 0; x < width; ++x) ink += std::abs(int(row[x]) - background) >= 48;
        }
        if (ink >= 2) {
            if (!run) run = InkRun{y, y, 0};
            run->bottom = y + 1;
            run->ink += ink;
        } else if (run) {
            runs.push_back(*run);
            run.reset();
        }
    }
    return runs;
}

}  // namespace

std::vector<TextBand> textBands(const std::vector<uint8_t>& luminance, int width, int height,
                                int maximumBands, int minimumGap) {
    const std::vector<TextBand> whole{{0, std::max(0, height)}};
    if (width <= 0 || height <= 0 || maximumBands < 2 || luminance.size() < size_t(width) * size_t(height))
        return whole;
    const std::vector<InkRun> runs = inkRuns(luminance, width, height);
    if (runs.size() < 2) return whole;

    std::vector<int> heights;
    for (const auto& run : runs) heights.push_back(run.height());
    std::nth_element(heights.begin(), heights.begin() + std::ptrdiff_t(heights.size() / 2), heights.end());
    const int lineHeight = heights[heights.size() / 2];
    const auto isWholeLine = [lineHeight](const InkRun& run) { return 2 * run.height() >= lineHeight; };

    // The gaps that may be cut, each with the ink above it.
    struct Gap {
        int cut = 0;
        int64_t inkAbove = 0;
    };
    std::vector<Gap> gaps;
    int64_t ink = 0;
    int wholeLines = 0;
    for (size_t i = 0; i < runs.size(); ++i) {
        ink += runs[i].ink;
        wholeLines += isWholeLine(runs[i]);
        if (i + 1 == runs.size()) break;
        const InkRun& next = runs[i + 1];
        if (next.top - runs[i].bottom >= minimumGap && isWholeLine(runs[i]) && isWholeLine(next))
            gaps.push_back({(runs[i].bottom + next.top) / 2, ink});
    }
    const int64_t totalInk = ink;
    const int bands = std::min(
        {maximumBands, std::max(1, wholeLines / 2), int(std::min<size_t>(gaps.size() + 1, INT32_MAX))});
    if (bands < 2 || totalInk <= 0) return whole;

    // Each cut at the gap whose ink above comes closest to its share of the whole.
    std::vector<TextBand> result;
    int top = 0;
    size_t first = 0;
    for (int j = 1; j < bands && first < gaps.size(); ++j) {
        const double target = double(totalInk) * j / bands;
        size_t best = first;
        for (size_t g = first; g < gaps.size(); ++g) {
            if (std::abs(double(gaps[g].inkAbove) - target) < std::abs(double(gaps[best].inkAbove) - target))
                best = g;
            if (double(gaps[g].inkAbove) > target) break;
        }
        result.push_back({top, gaps[best].cut});
        top = gaps[best].cut;
        first = best + 1;
    }
    result.push_back({top, height});
    return result;
}

}  // namespace tarnix
