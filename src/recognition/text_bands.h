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
// or overlaps. Rows without ink are those with nothing apart from the page's paper, and those
// of another paper around the lines on it (the fill of a dark pane or a title bar, and its
// edge where the image was enlarged), so that a pane's lines are cut apart like the page's.
// Where the paper changes between two lines the image is always cut, at the first row of the
// new paper, so that each band has one paper. The other cuts share the image out by ink: each
// stretch of one paper gets bands by its ink, and no more bands than one per `linesPerBand`
// of its whole lines. Such a cut lies in the middle of a run of at least `minimumGap` rows without
// ink whose neighbouring runs of ink are each at least half the typical line's height (so a line of thin
// strokes such as "二" or a row of dots is never cut through). One band for the whole image when there is
// nothing to cut.
std::vector<TextBand> textBands(const std::vector<uint8_t>& luminance, int width, int height,
                                int maximumBands, int minimumGap = 3, int linesPerBand = 2);

// The rows of a band worth reading: from a margin above its first row of ink to a margin below
// its last (its typical line's height, at least eight rows), within the band, ink told from paper
// as by measureBand(); the whole band when it holds no ink. Blank rows cost the engine time,
// and a band of little text on much paper of two shades is otherwise thresholded between the
// shades, its text lost.
TextBand inkedRows(const std::vector<uint8_t>& luminance, int width, TextBand band);

// The image with every paper made white and everything on it dark by how far it lies from
// its paper: light text on a dark pane reads as dark text on white, and the edge between two
// papers (a pane and the desktop around it, a title bar and the page) vanishes instead of
// reading as a bar of ink. A paper is a large area of one shade (a page, a pane, a bar, a
// button's fill), found as pixels in long flat runs joined with their neighbours of the same
// shade; the ink on it is measured against the paper pixel nearest to it. 8-bit luminance in
// and out, rows top to bottom; with the image's 8-bit RGB beside it, ink stands apart from its
// paper by the channel that sets it apart most. On a dark paper, whose text is light grey or
// coloured, ink whose strongest stroke nearby is weaker than the image's strong ink is brought
// up to it.
std::vector<uint8_t> paperNormalised(const std::vector<uint8_t>& luminance, int width, int height,
                                     const std::vector<uint8_t>* rgb = nullptr);

// What a band's text looks like, measured on its rows.
struct BandMeasure {
    // The paper's luminance: the median of samples along the band's first and last four rows
    // (a blended edge of a pane at one end does not decide it).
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
