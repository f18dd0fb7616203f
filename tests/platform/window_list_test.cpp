#include "platform/x11/window_list.h"

#include <gtest/gtest.h>

#include <cstring>

#include "platform/x11/window_properties.h"

namespace tarnix::platform {
namespace {

// Root pixels are y-down from the top of the X screen; screen space is y-up from the bottom
// of the primary screen, whatever lies above or below it.
TEST(WindowList, RootRectanglesBecomeScreenSpace) {
    struct Case {
        int x, y, w, h, primaryTop, primaryHeight;
        double scale;
        Rect expected;
    };
    const Case cases[] = {
        // The primary screen alone, at the top of the root.
        {100, 50, 200, 100, 0, 1440, 1, {100, 1290, 200, 100}},
        // A screen above the primary: the primary starts 1080 pixels down; a window on the
        // upper screen lies above y = 1440.
        {10, 20, 300, 200, 1080, 1440, 1, {10, 2300, 300, 200}},
        // A screen below the primary: its windows have negative y.
        {0, 1500, 100, 100, 0, 1440, 1, {0, -160, 100, 100}},
        // Twice as many pixels as points.
        {200, 100, 400, 200, 0, 2880, 2, {100, 1290, 200, 100}},
    };
    for (const auto& c : cases)
        EXPECT_EQ(screenRectFromRootPixels(c.x, c.y, c.w, c.h, c.primaryTop, c.primaryHeight, c.scale),
                  c.expected);
}

// Extents come from another client: any value it wrote, however large, gives a rectangle
// without overflow (the sanitizer build checks the arithmetic).
TEST(WindowList, FrameExtentsGrowTheClientAndNonsenseIsIgnored) {
    const RootPixelRect client{100, 50, 200, 100};
    struct Case {
        std::vector<uint32_t> extents;
        RootPixelRect expected;
    };
    const Case cases[] = {
        {{4, 6, 20, 8}, {96, 30, 210, 128}},
        {{}, client},
        {{1, 2, 3}, client},
        {{0x80000000u, 0, 0, 0}, client},
        {{0, 0xFFFFFFFFu, 0, 0}, client},
        {{0x7FFF, 0x7FFF, 0x7FFF, 0x7FFF}, {100 - 0x7FFF, 50 - 0x7FFF, 200 + 2 * 0x7FFF, 100 + 2 * 0x7FFF}},
    };
    for (const auto& c : cases) EXPECT_EQ(grownByFrameExtents(client, c.extents), c.expected);
}

// Property values as another client wrote them: only whole 32-bit items of a 32-bit
// property, only 8-bit text, and WM_CLASS's class part up to its NUL (or the end).
TEST(WindowList, PropertyValuesAreReadWithinTheirBytes) {
    const uint32_t words[] = {4, 6, 20, 0x80000000u};
    uint8_t bytes[sizeof words + 3];
    std::memcpy(bytes + 1, words, sizeof words);  // unaligned, as a reply's value may be
    const std::span<const uint8_t> value(bytes + 1, sizeof words);
    EXPECT_EQ(propertyCardinals(32, value), std::vector<uint32_t>(std::begin(words), std::end(words)));
    EXPECT_EQ(propertyCardinals(32, value.first(15)), std::vector<uint32_t>({4, 6, 20}));
    EXPECT_EQ(propertyCardinals(32, value.first(3)), std::vector<uint32_t>());
    EXPECT_EQ(propertyCardinals(8, value), std::vector<uint32_t>());

    const std::string_view text("inst\0Class\0", 11);
    const std::span<const uint8_t> textBytes(reinterpret_cast<const uint8_t*>(text.data()), text.size());
    EXPECT_EQ(propertyText(8, 31, textBytes), std::string(text));
    EXPECT_EQ(propertyText(8, 0, textBytes), std::nullopt);
    EXPECT_EQ(propertyText(32, 31, textBytes), std::nullopt);

    const struct {
        std::string_view wmClass;
        std::optional<std::string> name;
    } cases[] = {
        {text, "Class"},
        {std::string_view("inst\0Class", 10), "Class"},
        {std::string_view("inst\0", 5), ""},
        {"inst", std::nullopt},
        {"", std::nullopt},
    };
    for (const auto& c : cases) EXPECT_EQ(wmClassName(c.wmClass), c.name) << c.wmClass.size();
}

}  // namespace
}  // namespace tarnix::platform
