// Window properties as other X clients write them. The input is a property reply: its format
// (1 byte), its type (4 bytes) and its value; the value also stands for the client
// rectangle the frame extents grow.
#include "platform/x11/window_properties.h"

#include <cstring>

#include "fuzz/fuzz_target.h"
#include "platform/x11/window_list.h"

using namespace tarnix;
using namespace tarnix::platform;

TARNIX_FUZZ_TARGET(window_properties) {
    if (input.size() < 5) return;
    const uint8_t format = input[0];
    uint32_t type = 0;
    std::memcpy(&type, input.data() + 1, 4);
    const auto value = input.subspan(5);

    const auto cardinals = propertyCardinals(format, value);
    fuzz::check(cardinals.size() <= value.size() / 4, "cardinals: within the value");
    if (auto text = propertyText(format, type, value)) {
        fuzz::check(text->size() == value.size(), "text: the value's bytes");
        if (auto name = wmClassName(*text))
            fuzz::check(name->size() < text->size(), "WM_CLASS: a part of it");
    }

    // A client as X reports it: 16-bit signed position, 16-bit size.
    int16_t x = 0, y = 0;
    uint16_t width = 0, height = 0;
    if (value.size() >= 8) {
        std::memcpy(&x, value.data(), 2);
        std::memcpy(&y, value.data() + 2, 2);
        std::memcpy(&width, value.data() + 4, 2);
        std::memcpy(&height, value.data() + 6, 2);
    }
    const RootPixelRect frame = grownByFrameExtents({x, y, width, height}, cardinals);
    screenRectFromRootPixels(frame.x, frame.y, frame.width, frame.height, 0, 1080, 1.5);
}
