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
int bandBackground(const std::vector<uint8_t>& luminance, int width, TextBand band) {
    std::vector<uint8_t> border;
    for (int x = 0; x < width; x += std::max(1, width / 80)) {
        border.push_back(luminance[size_t(band.top) * size_t(width) + size_t(x)]);
        border.push_back(luminance[size_t(band.bottom - 1) * size_t(width) + size_t(x)]);
    }
    std::nth_element(border.begin(), border.begin() + std::ptrdiff_t(border.size() / 2), border.end());
    return border[border.size() / 2];
}

// Rows with at least two pixels clearly apart from the background hold ink; `countAll`
// counts every such pixel of a row (the amount of ink), otherwise a row stops at two.
std::vector<InkRun> inkRuns(const std::vector<uint8_t>& luminance, int width, TextBand band, int background,
                            bool countAll) {
    std::vector<InkRun> runs;
    std::optional<InkRun> run;
    for (int y = band.top; y <= band.bottom; ++y) {
        int64_t ink = 0;
        if (y < band.bottom) {
            const uint8_t* row = luminance.data() + size_t(y) * size_t(width);
            for (int x = 0; x < width && (countAll || ink < 2); ++x)
                ink += std::abs(int(row[x]) - background) >= 48;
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
    const std::vector<InkRun> runs =
        inkRuns(luminance, width, whole.front(), bandBackground(luminance, width, whole.front()), true);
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

BandMeasure measureBand(const std::vector<uint8_t>& luminance, int width, TextBand band) {
    BandMeasure measure;
    if (width <= 0 || band.top < 0 || band.bottom <= band.top ||
        luminance.size() < size_t(width) * size_t(band.bottom))
        return measure;
    measure.background = bandBackground(luminance, width, band);
    std::vector<int> heights;
    for (const auto& run : inkRuns(luminance, width, band, measure.background, false)) {
        if (run.height() >= 4) heights.push_back(run.height());
    }
    if (heights.empty()) return measure;
    std::nth_element(heights.begin(), heights.begin() + std::ptrdiff_t(heights.size() / 2), heights.end());
    measure.lineHeight = heights[heights.size() / 2];
    return measure;
}

}  // namespace tarnix
