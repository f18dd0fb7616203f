#pragma once
// Horizontal bands of an image of text that can be read independently, side by side: the
// image is cut only across rows without ink between two whole lines of text, so that every
// line lies entirely in one band. Plain pixel counting on a luminance buffer, rows top to
// bottom.

#include <cstdint>
#include <vector>

namespace tarnix {

struct TextBand {
    // Rows [top, bottom) of the image.
    int top = 0;
    int bottom = 0;
    friend bool operator==(const TextBand&, const TextBand&) = default;
};

// At most `maximumBands` bands covering every row of the image, top to bottom, without gaps
// or overlaps, each holding about the same amount of ink and at least two lines of text.
// A cut lies in the middle of a run of at least `minimumGap` rows without ink whose
// neighbouring runs of ink are each at least half the typical line's height (so a line of
// thin strokes such as "二" or a row of dots is never cut through). One band for the whole
// image when there is nothing to cut.
std::vector<TextBand> textBands(const std::vector<uint8_t>& luminance, int width, int height,
                                int maximumBands, int minimumGap = 3);

// What a band's text looks like, measured on its rows.
struct BandMeasure {
    // The paper's luminance: the median of samples along the band's first and last rows.
    int background = 255;
    // The typical height in pixels of its lines: the median height of the runs of at least
    // four rows that hold ink (two pixels clearly apart from the paper); 0 without any.
    int lineHeight = 0;
    // Light text on dark paper (a terminal, a dark theme).
    bool isDark() const { return background < 128; }
};

// The measure of rows [band.top, band.bottom) of the image; an empty band has the default.
BandMeasure measureBand(const std::vector<uint8_t>& luminance, int width, TextBand band);

}  // namespace tarnix
