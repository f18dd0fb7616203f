/*
 * Checks that reading one pixel of a bitmap gives back its straight colour, and gives nothing for
 * a position outside the image.
 */
#include <gtest/gtest.h>

#include "settings/selection_toolbar_state.h"

namespace tarnix {
namespace {

namespace State = SelectionToolbarState;

// ---- bitmap colour ---------------------------------------------------------------------

TEST(SelectionToolbarState, BitmapColorUnpremultipliesAndRejectsOutside) {
    // Premultiplied pixels: opaque red, half-transparent white, fully transparent.
    const uint8_t bytes[] = {255, 0, 0, 255, 128, 128, 128, 128, 0, 0, 0, 0, 0, 51, 102, 255};
    // Two pixels of four bytes make a row of 8 bytes, with no padding.
    auto image = platform::Image::fromRGBA(bytes, 2, 2, 8);
    ASSERT_TRUE(image);

    auto red = State::bitmapColor(0, 0, *image);
    ASSERT_TRUE(red);
    EXPECT_EQ(*red, platform::Color::rgba(1, 0, 0, 1));

    auto white = State::bitmapColor(1, 0, *image);
    ASSERT_TRUE(white);
    // The stored 128 is divided by the alpha of 128, which gives full white; alpha itself stays
    // 128 / 255.
    EXPECT_DOUBLE_EQ(white->red, 1.0);
    EXPECT_DOUBLE_EQ(white->green, 1.0);
    EXPECT_NEAR(white->alpha, 128.0 / 255.0, 1e-12);

    // With alpha 0 there is nothing to divide by, so the answer is the clear colour and not
    // nullopt.
    EXPECT_EQ(State::bitmapColor(0, 1, *image), platform::Color::clear());

    auto blue = State::bitmapColor(1, 1, *image);  // row 1 is the second row from the top
    ASSERT_TRUE(blue);
    // 51 / 255 = 0.2 and 102 / 255 = 0.4.
    EXPECT_NEAR(blue->green, 0.2, 1e-12);
    EXPECT_NEAR(blue->blue, 0.4, 1e-12);

    // One step beyond each of the four edges.
    for (auto [x, y] : {std::pair{-1, 0}, {0, -1}, {2, 0}, {0, 2}}) {
        EXPECT_EQ(State::bitmapColor(x, y, *image), std::nullopt) << x << "," << y;
    }
    EXPECT_EQ(State::bitmapColor(0, 0, platform::Image()), std::nullopt);
}

}  // namespace
}  // namespace tarnix
